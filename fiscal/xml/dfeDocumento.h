#pragma once
// TdfeDocumento: what every fiscal document model shares: the writer options, the XML the
// model last wrote or read (XMLOriginal), and the ways between the model, text and files.
// A model supplies its writer (Escrever) and its reader (Ler).
//
// XMLOriginal and every saved file hold UTF-8, as the writer's buffer does (dfeGerador.h).

#include <QByteArray>
#include <QString>

class TGeradorOpcoes;

class TdfeDocumento {
public:
    virtual ~TdfeDocumento() = default;
    TdfeDocumento(const TdfeDocumento&) = delete;
    TdfeDocumento& operator=(const TdfeDocumento&) = delete;

    // Writer options, set once; clearing the content does not touch them.
    bool IdentarXML = false;
    bool RetirarAcentos = true;
    int TamanhoIdentacao = 3;
    QString NomeArquivo; // the file of the last LoadFromFile or SaveToFile

    const QByteArray& XMLOriginal() const { return FXMLOriginal; }

    // The application's part only (what a device or service receives) or the full document.
    // The text is produced even when the writer raised alerts, and becomes XMLOriginal.
    QByteArray GerarXML(bool ApenasTagsAplicacao);
    // Reads AValue into the model; XMLOriginal becomes AValue (UTF-8; 8-bit text that is not
    // valid UTF-8 is taken as Windows-1252 and kept converted). A read error passes on and
    // leaves the document as it was, XMLOriginal included.
    void SetXMLString(const QByteArray& AValue);
    // XMLOriginal, or, when it is empty, the freshly generated full document.
    QByteArray AsXMLString();
    void SetAsXMLString(const QByteArray& AValue) { SetXMLString(AValue); }

    // File errors raise EInOutError; otherwise true.
    bool LoadFromFile(const QString& AFileName);
    bool SaveToFile(const QString& AFileName);

protected:
    TdfeDocumento() = default;

    // The writer's options for this document.
    void AplicarOpcoes(TGeradorOpcoes& Opcoes) const;
    // The XML of the model, by its writer.
    virtual QByteArray Escrever(bool ApenasTagsAplicacao) = 0;
    // Reads Xml (UTF-8) into the model; must leave the model as it was when it raises.
    virtual void Ler(const QByteArray& Xml) = 0;

    // Options, file name and XML held, from another document of the same kind.
    void AssignDocumento(const TdfeDocumento& Source);
    // A new document: no file and no XML held.
    void LimparDocumento();

private:
    QByteArray FXMLOriginal;
};

// A document's text as the XML road keeps it: UTF-8 as it is, other 8-bit text taken as
// Windows-1252 and converted.
QByteArray XMLEmUtf8(const QByteArray& Texto);
// A saved document's bytes in UTF-8: a byte-order mark decides the encoding and is dropped,
// else valid UTF-8 is kept and anything else is taken as Windows-1252; lines end with CR LF.
// File errors raise EInOutError.
QByteArray LerArquivoXML(const QString& AFileName);
// The bytes unchanged, replacing the file. File errors raise EInOutError.
void GravarArquivoXML(const QString& AFileName, const QByteArray& Dados);
