/*
 * Moves a fiscal document between its model, its XML text and a file on disk. SetXMLString
 * converts incoming bytes to UTF-8 and hands them to the model's reader, GerarXML asks the model's
 * writer for new text, and both leave the result in FXMLOriginal, which AsXMLString and SaveToFile
 * then use. The free functions at the end deal with encodings and file errors.
 */
#include "fiscal/xml/dfeDocumento.h"

#include "fiscal/xml/dfeAuxiliar.h"
#include "fiscal/xml/dfeGerador.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Exceptions.h"

#include <QFile>

void TdfeDocumento::AplicarOpcoes(TGeradorOpcoes& Opcoes) const
{
    Opcoes.RetirarAcentos = RetirarAcentos;
    Opcoes.IdentarXML = IdentarXML;
    Opcoes.TamanhoIdentacao = TamanhoIdentacao;
}

QByteArray TdfeDocumento::GerarXML(bool ApenasTagsAplicacao)
{
    FXMLOriginal = Escrever(ApenasTagsAplicacao);
    return FXMLOriginal;
}

void TdfeDocumento::SetXMLString(const QByteArray& AValue)
{
    const QByteArray xml = XMLEmUtf8(AValue);
    Ler(xml);
    // Stored only after Ler has returned: if it throws, the text held before stays.
    FXMLOriginal = xml;
}

QByteArray TdfeDocumento::AsXMLString()
{
    // Text already held wins over the model, so fields changed after a read or a write show up
    // only once GerarXML has run again.
    if (!FXMLOriginal.isEmpty())
        return FXMLOriginal;
    return GerarXML(false);
}

bool TdfeDocumento::LoadFromFile(const QString& AFileName)
{
    SetXMLString(LerArquivoXML(AFileName));
    NomeArquivo = AFileName;
    return true;
}

bool TdfeDocumento::SaveToFile(const QString& AFileName)
{
    GravarArquivoXML(AFileName, AsXMLString());
    NomeArquivo = AFileName;
    return true;
}

void TdfeDocumento::AssignDocumento(const TdfeDocumento& Source)
{
    IdentarXML = Source.IdentarXML;
    RetirarAcentos = Source.RetirarAcentos;
    TamanhoIdentacao = Source.TamanhoIdentacao;
    NomeArquivo = Source.NomeArquivo;
    FXMLOriginal = Source.FXMLOriginal;
}

void TdfeDocumento::LimparDocumento()
{
    FXMLOriginal.clear();
    NomeArquivo.clear();
}

QByteArray XMLEmUtf8(const QByteArray& Texto)
{
    if (Utf8Valido(Texto))
        return Texto;
    return CodePageToUnicode(Texto, TCodePage::cp1252).toUtf8();
}

QByteArray LerArquivoXML(const QString& AFileName)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(AFileName, f.errorString()));
    const QByteArray b = f.readAll();
    // Valid UTF-8 without a mark, the usual file, is kept as it is.
    if (!b.startsWith("\xEF\xBB\xBF") && Utf8Valido(b))
        return LinhasComCrLf(b);
    return LinhasComCrLf(TextoComMarca(b).toUtf8());
}

void GravarArquivoXML(const QString& AFileName, const QByteArray& Dados)
{
    QFile f(AFileName);
    // flush is part of the check because QFile buffers writes: a full disk may show only here, and
    // the destructor would close the file without reporting it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Dados) != Dados.size() || !f.flush())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(AFileName, f.errorString()));
}
