/*
 * Keeps a document returned by the device as raw bytes and picks out the few values that identify
 * it. SetXMLString() reads the text in one streaming pass, gathering values in locals, and fills
 * the fields only once the whole text has proved well formed. SaveToFile() writes the kept bytes
 * rather than rebuilding the XML, so the file matches what was received.
 */
#include "fiscal/sat/FscSATDocumentos.h"

#include "fiscal/sat/FscSATResposta.h"

#include <QDate>
#include <QFile>
#include <QTime>
#include <QXmlStreamReader>

void TFscSATXMLRecebido::Clear()
{
    FXMLOriginal.clear();
    FID.clear();
    FchCanc.clear();
    FemitCNPJ.clear();
    FemitxNome.clear();
    FDataEmissao = 0;
    FNomeArquivo.clear();
}

void TFscSATXMLRecebido::SetXMLString(const QByteArray& AValue)
{
    Clear();
    // Stored before parsing, so the bytes remain when the text is rejected below.
    FXMLOriginal = AValue;
    QString id, chCanc, cnpj, xNome, dEmi, hEmi;
    // Names of the elements now open, outermost first; the size is the current depth.
    QStringList caminho;
    QXmlStreamReader xml(AValue);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            caminho.append(xml.name().toString());
            if (caminho.size() == 1 && caminho[0] != QLatin1String("CFe") && caminho[0] != QLatin1String("CFeCanc"))
                throw EFscSATErro(QStringLiteral("documento recebido não é um CF-e: <%1>").arg(caminho[0]));
            if (caminho.size() == 2 && caminho[1] == QLatin1String("infCFe")) {
                id = xml.attributes().value(QLatin1String("Id")).toString();
                chCanc = xml.attributes().value(QLatin1String("chCanc")).toString();
            }
        } else if (t == QXmlStreamReader::Characters && caminho.size() == 4 && caminho[1] == QLatin1String("infCFe")) {
            const QString grupo = caminho[2], campo = caminho[3];
            // Only text at depth four counts, such as CFe/infCFe/ide/dEmi, so a field of the same
            // name nested deeper is ignored. The values are appended because the reader may
            // deliver one element's text in several pieces.
            if (grupo == QLatin1String("ide") && campo == QLatin1String("dEmi"))
                dEmi += xml.text();
            else if (grupo == QLatin1String("ide") && campo == QLatin1String("hEmi"))
                hEmi += xml.text();
            else if (grupo == QLatin1String("emit") && campo == QLatin1String("CNPJ"))
                cnpj += xml.text();
            else if (grupo == QLatin1String("emit") && campo == QLatin1String("xNome"))
                xNome += xml.text();
        } else if (t == QXmlStreamReader::EndElement) {
            caminho.removeLast();
        }
    }
    // A parse error also ends the loop, so it has to be told apart from a normal end here.
    if (xml.hasError())
        throw EFscSATErro(
            QStringLiteral("XML recebido ilegível (linha %1): %2").arg(xml.lineNumber()).arg(xml.errorString()));
    // "CFe3524..." becomes "3524...". The cancelled key below is kept exactly as the attribute has
    // it.
    FID = id.toUpper().remove(QStringLiteral("CFE"));
    FchCanc = chCanc;
    FemitCNPJ = cnpj.trimmed();
    FemitxNome = xNome;
    const QDate d = QDate::fromString(dEmi.trimmed(), QStringLiteral("yyyyMMdd"));
    const QTime h = QTime::fromString(hEmi.trimmed(), QStringLiteral("HHmmss"));
    // Without a valid date the moment stays 0, even if the time is good; a valid date with an
    // unreadable time counts as midnight.
    if (d.isValid())
        FDataEmissao = TDateTime::FromQDate(d).Value() + (h.isValid() ? TDateTime::FromQTime(h).Value() : 0.0);
}

void TFscSATXMLRecebido::SaveToFile(const QString& AFileName)
{
    QFile f(AFileName);
    // The flush brings out write errors still held back by buffering, and the name is remembered
    // only after it succeeds.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(FXMLOriginal) != FXMLOriginal.size()
        || !f.flush())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(AFileName, f.errorString()));
    FNomeArquivo = AFileName;
}
