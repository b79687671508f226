/*
 * Joins a signed note and its authorisation protocol into one nfeProc document, by literal text
 * search and concatenation instead of an XML parser. When either text is missing, GerarXML loads
 * the note and gets the protocol from a receipt answer, from a situation answer or from the
 * object's own fields. Problems collect as alerts in Gerador, and one alert is enough to stop the
 * final assembly. The texts, the key and the protocol number found stay in the object, so
 * ObterNomeArquivo gives its name from them after GerarXML has run.
 */
#include "fiscal/nfce/dfeProcNFe.h"

#include "fiscal/nfce/dfeNFeWComum.h"
#include "fiscal/xml/dfeAuxiliar.h"

#include <QFile>

namespace dfeNFe {

void TProcNFe::Assign(const TPersistent& Source)
{
    const auto* s = &AssignSource<TProcNFe>(Source);
    if (s == this)
        return;
    PathNFe = s->PathNFe;
    PathRetConsReciNFe = s->PathRetConsReciNFe;
    PathRetConsSitNFe = s->PathRetConsSitNFe;
    tpAmb = s->tpAmb;
    verAplic = s->verAplic;
    chNFe = s->chNFe;
    dhRecbto = s->dhRecbto;
    dhRecbtoFuso = s->dhRecbtoFuso;
    nProt = s->nProt;
    digVal = s->digVal;
    cStat = s->cStat;
    xMotivo = s->xMotivo;
    Versao = s->Versao;
    // The texts go along with the paths, so a copy that has both builds its document without
    // opening a file.
    XML_NFe = s->XML_NFe;
    XML_prot = s->XML_prot;
}

namespace {

const QString kArquivoNaoEncontrado = QStringLiteral("Arquivo não encontrado");
const QString kNotaNaoEncontrada = QStringLiteral("NFe não encontrada no XML");

// An empty path or a file that cannot be opened gives False and leaves texto as it was; an empty
// file still counts as loaded.
bool Carregar(const QString& arquivo, QString& texto)
{
    QFile f(arquivo);
    if (arquivo.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    texto = QString::fromUtf8(f.readAll());
    return true;
}

// The text of the first TAG element (attributes allowed on the start tag); empty when missing.
QString TextoDe(const QString& xml, const QString& tag)
{
    const QString abre = u'<' + tag;
    qsizetype i = 0;
    while ((i = xml.indexOf(abre, i)) >= 0) {
        // The character after the name must end it: a search for chNFe meets <chNFePend> at the P,
        // rejects it and goes on from there.
        const qsizetype depois = i + abre.size();
        if (depois < xml.size() && (xml[depois] == u'>' || xml[depois] == u' '))
            break;
        i = depois;
    }
    if (i < 0)
        return {};
    const qsizetype ini = xml.indexOf(u'>', i);
    // A start tag that closes itself, such as <chNFe />, has no text to return.
    if (ini < 0 || xml[ini - 1] == u'/')
        return {};
    // The text comes back raw, with its entities still escaped, so CopiarTag can put it into new
    // XML without escaping it again.
    const qsizetype fim = xml.indexOf(QStringLiteral("</") + tag + u'>', ini);
    return fim < 0 ? QString() : xml.mid(ini + 1, fim - ini - 1);
}

// A tag missing from xml still gives an empty element, and attributes on the original start tag
// are dropped.
QString CopiarTag(const QString& xml, const QString& tag)
{
    return u'<' + tag + u'>' + TextoDe(xml, tag) + QStringLiteral("</") + tag + u'>';
}

// For element text only, where a quotation mark may stand as it is: a "b" & c becomes a "b" &amp;
// c. An attribute value would need the quotes escaped.
QString Escapar(const QString& s)
{
    return s.toHtmlEscaped().replace(QLatin1String("&quot;"), QLatin1String("\""));
}

// Each whole ELEMENT element, in document order.
QStringList Elementos(const QString& xml, const QString& tag)
{
    QStringList r;
    const QString abre = u'<' + tag;
    const QString fecha = QStringLiteral("</") + tag + u'>';
    qsizetype i = 0;
    while ((i = xml.indexOf(abre, i)) >= 0) {
        const qsizetype depois = i + abre.size();
        if (depois < xml.size() && xml[depois] != u'>' && xml[depois] != u' ') {
            i = depois;
            continue;
        }
        const qsizetype fim = xml.indexOf(fecha, depois);
        // An element left open ends the scan; the whole ones before it are kept.
        if (fim < 0)
            break;
        r << xml.mid(i, fim + fecha.size() - i);
        i = fim + fecha.size();
    }
    return r;
}

} // namespace

bool TProcNFe::GerarXML()
{
    // Alerts left by an earlier run would block this one, as the document is assembled only with
    // an empty list.
    Gerador.ListaDeAlertas.clear();
    Gerador.ArquivoFormatoXML.clear();

    // With both texts already present no file is read and chNFe and nProt stay as they are.
    if (XML_NFe.isEmpty() || XML_prot.isEmpty()) {
        QString nota;
        if (!Carregar(PathNFe, nota))
            Gerador.wAlerta(
                QStringLiteral("XR04"), QStringLiteral("NFE"), QStringLiteral("NFE"), kArquivoNaoEncontrado);
        const qsizetype id = nota.indexOf(QLatin1String("Id=\"NFe"));
        // The key always comes from the loaded note, so a value assigned before is dropped, even
        // when the protocol is then built from the fields.
        chNFe.clear();
        if (id >= 0) {
            const qsizetype ini = id + 7; // after Id="NFe
            const qsizetype fim = nota.indexOf(u'"', ini);
            if (fim > ini)
                chNFe = nota.mid(ini, fim - ini);
        }
        if (chNFe.isEmpty())
            Gerador.wAlerta(QStringLiteral("XR01"), QStringLiteral("ID/NFE"), QStringLiteral("Numero da chave da NFe"),
                nfew::kNenhumValor);

        const bool semArquivos = PathRetConsReciNFe.isEmpty() && PathRetConsSitNFe.isEmpty();
        // Without an answer file, a key or a protocol number is enough to build the protocol from
        // the fields; with neither there is no source and XR06 is raised.
        const bool modoCampos = semArquivos && (!chNFe.isEmpty() || !nProt.isEmpty());
        if (semArquivos && !modoCampos)
            Gerador.wAlerta(QStringLiteral("XR06"), QStringLiteral("RECIBO/SITUAÇÃO"),
                QStringLiteral("RECIBO/SITUAÇÃO"), kArquivoNaoEncontrado);

        // Each file branch needs its own path set and the other one empty; with both set neither
        // file is read and XML_prot keeps what it held.
        if (!PathRetConsReciNFe.isEmpty() && PathRetConsSitNFe.isEmpty() && !modoCampos) {
            QString retorno;
            if (Carregar(PathRetConsReciNFe, retorno)) {
                for (const QString& prot : Elementos(retorno, QStringLiteral("protNFe"))) {
                    if (TextoDe(prot, QStringLiteral("chNFe")) == chNFe)
                        nProt = TextoDe(prot, QStringLiteral("nProt"));
                    if (!nProt.trimmed().isEmpty()) {
                        XML_prot = prot;
                        // Protocols passed over before this one each left an alert, and any of
                        // them would stop the assembly below.
                        Gerador.ListaDeAlertas.clear();
                        break;
                    }
                    Gerador.wAlerta(QStringLiteral("XR01"), QStringLiteral("PROTOCOLO/NFe"),
                        QStringLiteral("Numero do protocolo"), nfew::kNenhumValor);
                }
            } else {
                Gerador.wAlerta(QStringLiteral("XR06"), QStringLiteral("PROTOCOLO"), QStringLiteral("PROTOCOLO"),
                    kArquivoNaoEncontrado);
            }
        } else if (!PathRetConsSitNFe.isEmpty() && PathRetConsReciNFe.isEmpty() && !modoCampos) {
            QString retorno;
            if (Carregar(PathRetConsSitNFe, retorno)) {
                const QString cs = TextoDe(retorno, QStringLiteral("cStat"));
                const bool cancelada = cs == u"101" || cs == u"151" || cs == u"155";
                // In a cancelled answer the date and number come from infCanc, otherwise from
                // infProt; the remaining values are the first of their tag in the whole answer.
                const QString parte
                    = TextoDe(retorno, cancelada ? QStringLiteral("infCanc") : QStringLiteral("infProt"));
                XML_prot = QStringLiteral("<protNFe versao=\"") + Versao + QStringLiteral("\"><infProt Id=\"ID")
                    + TextoDe(parte, QStringLiteral("nProt")) + QStringLiteral("\">")
                    + CopiarTag(retorno, QStringLiteral("tpAmb")) + CopiarTag(retorno, QStringLiteral("verAplic"))
                    + CopiarTag(retorno, QStringLiteral("chNFe")) + CopiarTag(parte, QStringLiteral("dhRecbto"))
                    + CopiarTag(parte, QStringLiteral("nProt")) + CopiarTag(retorno, QStringLiteral("digVal"))
                    + CopiarTag(retorno, QStringLiteral("cStat")) + CopiarTag(retorno, QStringLiteral("xMotivo"))
                    + QStringLiteral("</infProt></protNFe>");
            } else {
                Gerador.wAlerta(QStringLiteral("XR06"), QStringLiteral("SITUAÇÃO"), QStringLiteral("SITUAÇÃO"),
                    kArquivoNaoEncontrado);
            }
        }

        if (modoCampos) {
            QString dh = DateTimeTodh(dhRecbto);
            // A text comparison, enough while the major version has one digit: "4.00" and "3.10"
            // get the UTC offset, "2.00" does not.
            if (Versao >= QLatin1String("3.10")) {
                // A virtual authority's verAplic names no state: the key's state decides.
                QString uf = verAplic.left(2);
                if (uf == u"SV")
                    uf = CodigoParaUF(chNFe.left(2).toInt());
                dh += GetUTC(uf, dhRecbto);
            }
            // The Id needs the ID prefix once: 135 gives ID135, while a number that already
            // contains ID is used unchanged.
            XML_prot = QStringLiteral("<protNFe versao=\"") + Versao + QStringLiteral("\"><infProt Id=\"")
                + (nProt.contains(QLatin1String("ID")) ? nProt : QStringLiteral("ID") + nProt)
                + QStringLiteral("\"><tpAmb>") + TpAmbToStr(tpAmb) + QStringLiteral("</tpAmb><verAplic>")
                + Escapar(verAplic) + QStringLiteral("</verAplic><chNFe>") + chNFe
                + QStringLiteral("</chNFe><dhRecbto>") + dh + QStringLiteral("</dhRecbto><nProt>") + nProt
                + QStringLiteral("</nProt><digVal>") + digVal + QStringLiteral("</digVal><cStat>")
                + QString::number(cStat) + QStringLiteral("</cStat><xMotivo>") + Escapar(xMotivo)
                + QStringLiteral("</xMotivo></infProt></protNFe>");
        }
        XML_NFe = nota;
    }

    if (Gerador.ListaDeAlertas.isEmpty() && !XML_NFe.isEmpty() && !XML_prot.isEmpty()) {
        // The note must open with xmlns as its first attribute to be found. It is then copied
        // character for character, as its signature was made over this content.
        const qsizetype ini = XML_NFe.indexOf(QLatin1String("<NFe xmlns"));
        const qsizetype fim = ini < 0 ? -1 : XML_NFe.indexOf(QLatin1String("</NFe>"), ini);
        // Without the whole signed note there is nothing to attach the protocol to.
        if (fim < 0) {
            Gerador.wAlerta(QStringLiteral("XR04"), QStringLiteral("NFE"), QStringLiteral("NFE"), kNotaNaoEncontrada);
        } else {
            // The 6 is the length of </NFe>: with ini 40 and fim 5000, 4966 characters are taken,
            // closing tag included.
            Gerador.ArquivoFormatoXML = (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"")
                + Versao + QStringLiteral("\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">")
                + XML_NFe.mid(ini, fim + 6 - ini) + XML_prot + QStringLiteral("</nfeProc>"))
                                            .toUtf8();
        }
    }
    return Gerador.ListaDeAlertas.isEmpty();
}

QString TProcNFe::ObterNomeArquivo(bool PadraoNome) const
{
    if (PadraoNome)
        return chNFe + QStringLiteral("-procNFe.xml");
    // Pads the version to five characters: "4.00" becomes "004.00" and its last five give "04.00",
    // as in 135_v04.00-procNFe.xml.
    return nProt + QStringLiteral("_v") + (QStringLiteral("00") + Versao).right(5) + QStringLiteral("-procNFe.xml");
}

} // namespace dfeNFe
