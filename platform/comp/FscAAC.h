#pragma once
// The authorised-files component of the PAF-ECF: the program's identification as the software
// house declared it (report, developer, commercial name and version, the main executable and the
// other files it authenticates with their MD5s, the printers it may drive, and, when declared, the
// configuration parameters it was analysed with), kept in one file
// ciphered with the software house's key, so the counter can use it but not alter it unnoticed.
//
// A component owned by a fiscal-printer component is attached to that printer (Anexado): the
// fiscal menu then prints the identification it holds, and the parameters it declares, instead of
// building them from the database.
//
// The file: "AAC1", a 12-byte nonce, the text ciphered with AES-256-GCM, its 16-byte tag. The key
// is the SHA-256 of the secret OnGetChave hands over; the tag also covers the leading mark. The
// text is a UTF-8 JSON object whose members are named as the identification's fields.

#include "platform/comp/Component.h"
#include "platform/comp/FscECF.h"
#include "platform/sys/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <functional>

// A file that cannot be read, deciphered or understood, or an identification that cannot be kept.
class EFscAAC : public Exception {
public:
    using Exception::Exception;
};

// Hands over the secret the file is ciphered with; the component wipes its copy after each use.
using TFscAACGetChave = std::function<void(QByteArray& Chave)>;

class TFscAAC : public TFscComponent {
    Q_OBJECT
public:
    explicit TFscAAC(TComponent* AOwner = nullptr);

    QString About() const override { return QStringLiteral("FscAAC"); }

    const QString& NomeArquivo() const { return FNomeArquivo; }
    void SetNomeArquivo(const QString& v) { FNomeArquivo = v; }
    TFscAACGetChave OnGetChave;

    TFscECFIdentificacaoPAF& IdentPAF() { return FIdentPAF; }
    const TFscECFIdentificacaoPAF& IdentPAF() const { return FIdentPAF; }

    // Reads NomeArquivo into IdentPAF. EFscAAC naming the fault (no file, no key, a wrong key or
    // an altered file, a text that is no identification); IdentPAF is then left as it was.
    void AbrirArquivo();
    // Writes IdentPAF to NomeArquivo, replacing the file in one step. EFscAAC when a text cannot
    // be kept (a control character would break the printed lines) or the file cannot be written.
    void SalvarArquivo();

    // The component attached to a printer component: a direct child; null when none.
    static TFscAAC* Anexado(const TFscECF* Impressora);

    // The file's two layers, on their content (the fuzz target reads through them).
    static QByteArray Cifra(const QByteArray& Texto, QByteArray Chave);
    static QByteArray Decifra(const QByteArray& Arquivo, QByteArray Chave);
    static QByteArray Texto(const TFscECFIdentificacaoPAF& Identificacao);
    static TFscECFIdentificacaoPAF LeTexto(const QByteArray& Texto);

private:
    QByteArray Chave() const;
    QString FNomeArquivo;
    TFscECFIdentificacaoPAF FIdentPAF;
};
