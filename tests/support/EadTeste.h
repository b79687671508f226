#pragma once
// The check of an EAD-signed file by an outside tool: the file's last line, "EAD" and 256
// hexadecimal digits, recovered with openssl and the public half of the private key, must give
// the MD5 of every byte above it.

#include <QByteArray>
#include <QString>

// An empty text when the signed content passes; otherwise what failed.
QString ConfereEAD(const QByteArray& Conteudo, const QString& ChavePrivada);
