#pragma once
// QR codes as pictures (libqrencode).

#include <QImage>
#include <QString>

// The text encoded as UTF-8 (no byte-order mark), one pixel per module, black on white, with a
// quiet zone of one module around it. A null image when the text cannot be encoded.
QImage QRCodeImagem(const QString& Texto);
