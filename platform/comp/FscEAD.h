#pragma once
// The EAD signer of the PAF-ECF files: the MD5 digest of a file's content, encrypted with the
// software house's RSA private key (1024 bits, PKCS#1 v1.5 padding, no digest wrapper), appended
// as a last line "EAD" followed by 256 hexadecimal digits.

#include "platform/comp/Component.h"

#include <QByteArray>
#include <QString>
#include <functional>

// Hands over the private key in PEM text; the signer never keeps it beyond one signature.
using TFscEADGetChave = std::function<void(QByteArray& Chave)>;

class TFscEAD : public TFscComponent {
    Q_OBJECT
public:
    explicit TFscEAD(TComponent* AOwner = nullptr);

    QString About() const override { return QStringLiteral("FscEAD"); }

    TFscEADGetChave OnGetChavePrivada;

    // Signs the file in place and answers the EAD line written (without its line break). A file
    // whose last line has no line break gets one first, so the EAD stands on its own line and
    // the digest covers everything above it. Exception when the file cannot be read or written
    // or the key is missing or not a 1024-bit RSA key; the file is then left as it was.
    QString AssinarArquivoComEAD(const QString& Arquivo);
    // Writes a new 1024-bit RSA private key in PEM text to a new file readable by its owner only
    // (throw-away keys for demos and tests). Exception when the file exists or cannot be written.
    static void GeraChavePrivada(const QString& Arquivo);

    // The EAD of the content (without the "EAD" prefix): 256 lower-case hexadecimal digits.
    QString CalcularEAD(const QByteArray& Conteudo);
};
