/*
 * Builds the request texts for a Brazilian electronic invoice web service and reads voiding and
 * event texts back into objects. A GerarXML method empties its Gerador, writes groups and fields
 * through it, and returns true when no alert was collected; an alert does not stop the writing, so
 * the text is complete in either case. The Ids of voidings and events are computed while
 * generating and stored in the object, where file naming and later steps find them. LerXML loads a
 * file and hands its bytes to LerXMLFromString. TextoEnviNFe stands apart and joins finished notes
 * as raw bytes.
 */
#include "fiscal/nfce/dfePedidosNFe.h"

#include "fiscal/nfce/dfeNFeWComum.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"

namespace dfeNFe {

namespace {

const QString kNS = QStringLiteral("xmlns=\"http://www.portalfiscal.inf.br/nfe\"");

// Returns the inside of an opening tag, name plus namespace and version, which wGrupo takes as one
// string. The closing call passes just the name with a leading slash. No blank is put before the
// version here, so AtributoXML has to supply it.
QString Raiz(const QString& nome, const QString& versao)
{
    return nome + u' ' + kNS + AtributoXML(QStringLiteral("versao"), versao);
}

// Pads on the left to at least n digits: 7 with n = 3 gives 007. A longer number is not cut, so
// 1234 stays four digits and would lengthen an Id built from it.
QString Zeros(qint64 v, int n)
{
    return QStringLiteral("%1").arg(v, n, 10, QLatin1Char('0'));
}

// The offset is looked up for the state and for the moment dh itself, not for the current time.
QString DataHoraComFuso(TDateTime dh, int cUF)
{
    return DateTimeTodh(dh) + GetUTC(CodigoParaUF(cUF), dh);
}

} // namespace

bool TConsStatServ::GerarXML()
{
    TGerador& g = Gerador;
    // Text and alerts from an earlier run must go first; otherwise the new request would be
    // appended to the old one and an old alert would make the result false.
    g.ArquivoFormatoXML.clear();
    g.ListaDeAlertas.clear();
    g.wGrupo(Raiz(QStringLiteral("consStatServ"), Versao));
    g.wCampo(tcStr, QStringLiteral("FP03"), QStringLiteral("tpAmb"), 1, 1, 1, TpAmbToStr(tpAmb));
    g.wCampo(tcInt, QStringLiteral("FP04"), QStringLiteral("cUF"), 2, 2, 1, cUF);
    g.wCampo(tcStr, QStringLiteral("FP05"), QStringLiteral("xServ"), 6, 6, 1, QStringLiteral("STATUS"));
    g.wGrupo(QStringLiteral("/consStatServ"));
    return g.ListaDeAlertas.isEmpty();
}

QString TConsStatServ::ObterNomeArquivo() const
{
    // The clock is read on each call and has a resolution of one second, for example
    // 20240305140709. Callers that need the same name twice should keep the string.
    return FormatDateTime(QStringLiteral("yyyymmddhhnnss"), Now()) + QStringLiteral("-ped-sta.xml");
}

bool TConsSitNFe::GerarXML()
{
    TGerador& g = Gerador;
    g.ArquivoFormatoXML.clear();
    g.ListaDeAlertas.clear();
    g.wGrupo(Raiz(QStringLiteral("consSitNFe"), Versao));
    g.wCampo(tcStr, QStringLiteral("EP03"), QStringLiteral("tpAmb"), 1, 1, 1, TpAmbToStr(tpAmb));
    g.wCampo(tcStr, QStringLiteral("EP04"), QStringLiteral("xServ"), 9, 9, 1, QStringLiteral("CONSULTAR"));
    // The numbers before the value are the minimum and maximum length and the occurrences; equal
    // lengths make this a fixed size of 44.
    g.wCampo(tcEsp, QStringLiteral("EP05"), QStringLiteral("chNFe"), 44, 44, 1, chNFe);
    g.wGrupo(QStringLiteral("/consSitNFe"));
    return g.ListaDeAlertas.isEmpty();
}

QString TConsSitNFe::ObterNomeArquivo() const
{
    // The key is reduced to its digits, so separators or a prefix in chNFe do not reach the file
    // name.
    return SomenteDigitos(chNFe) + QStringLiteral("-ped-sit.xml");
}

bool TConsReciNFe::GerarXML()
{
    TGerador& g = Gerador;
    g.ArquivoFormatoXML.clear();
    g.ListaDeAlertas.clear();
    g.wGrupo(Raiz(QStringLiteral("consReciNFe"), Versao));
    g.wCampo(tcStr, QStringLiteral("BP03"), QStringLiteral("tpAmb"), 1, 1, 1, TpAmbToStr(tpAmb));
    g.wCampo(tcEsp, QStringLiteral("BP04"), QStringLiteral("nRec"), 15, 15, 1, nRec);
    g.wGrupo(QStringLiteral("/consReciNFe"));
    return g.ListaDeAlertas.isEmpty();
}

QString TConsReciNFe::ObterNomeArquivo() const
{
    return SomenteDigitos(nRec) + QStringLiteral("-ped-rec.xml");
}

bool TinutNFe::GerarXML()
{
    TGerador& g = Gerador;
    g.ArquivoFormatoXML.clear();
    g.ListaDeAlertas.clear();

    // The stripped number is used for the Id, the field and the validity check, so the three agree
    // even when CNPJ holds punctuation.
    const QString cnpj = SomenteDigitos(CNPJ);
    // Years 2024 and 24 both name the year by its last two digits.
    const QString ano4 = Zeros(ano < 100 ? 2000 + ano : ano, 4);
    // The Id has 43 characters: 2 for the prefix, 2 state, 2 year, 14 CNPJ, 2 model, 3 series and
    // 9 for each end of the range. Its parts must match the fields written below.
    IDInutilizacao = QStringLiteral("ID") + Zeros(cUF, 2) + ano4.mid(2, 2) + cnpj + Zeros(modelo, 2) + Zeros(serie, 3)
        + Zeros(nNFIni, 9) + Zeros(nNFFin, 9);
    // The numeric parts are padded, so a shorter Id points to a CNPJ with fewer than 14 digits.
    if (IDInutilizacao.size() < 43)
        g.wAlerta(
            QStringLiteral("DP04"), QStringLiteral("ID"), QString(), QStringLiteral("ID de inutilização inválido"));
    // The field itself is changed, since DP08 takes two digits: 2024 becomes 24 and stays so after
    // the call. A second run still gets the same Id, because 24 is expanded to 2024 again above.
    if (ano > 2000)
        ano -= 2000;

    g.wGrupo(Raiz(QStringLiteral("inutNFe"), Versao));
    g.wGrupo(QStringLiteral("infInut") + AtributoXML(QStringLiteral("Id"), IDInutilizacao));
    g.wCampo(tcStr, QStringLiteral("DP05"), QStringLiteral("tpAmb"), 1, 1, 1, TpAmbToStr(tpAmb));
    g.wCampo(tcStr, QStringLiteral("DP06"), QStringLiteral("xServ"), 10, 10, 1, QStringLiteral("INUTILIZAR"));
    g.wCampo(tcInt, QStringLiteral("DP07"), QStringLiteral("cUF"), 2, 2, 1, cUF);
    if (!ValidarCodigoUF(cUF))
        g.wAlerta(QStringLiteral("DP07"), QStringLiteral("cUF"), QString(), nfew::kConteudoInvalido);
    g.wCampo(tcInt, QStringLiteral("DP08"), QStringLiteral("ano"), 2, 2, 1, ano);
    g.wCampo(tcStr, QStringLiteral("DP09"), QStringLiteral("CNPJ"), 14, 14, 1, cnpj);
    if (!ValidarCNPJ(cnpj))
        g.wAlerta(QStringLiteral("DP09"), QStringLiteral("CNPJ"), QString(), nfew::kConteudoInvalido);
    g.wCampo(tcInt, QStringLiteral("DP10"), QStringLiteral("mod"), 2, 2, 1, modelo);
    g.wCampo(tcInt, QStringLiteral("DP11"), QStringLiteral("serie"), 1, 3, 1, serie);
    g.wCampo(tcInt, QStringLiteral("DP12"), QStringLiteral("nNFIni"), 1, 9, 1, nNFIni);
    g.wCampo(tcInt, QStringLiteral("DP13"), QStringLiteral("nNFFin"), 1, 9, 1, nNFFin);
    // Equal numbers are accepted and void a single number.
    if (nNFIni > nNFFin)
        g.wAlerta(QStringLiteral("DP13"), QStringLiteral("nNFFin"), QString(),
            QStringLiteral("O numero final não pode ser menor que o inicial"));
    // The justification is filtered before it is handed over, so the limits of 15 to 255 apply to
    // the filtered text.
    g.wCampo(tcStr, QStringLiteral("CP14"), QStringLiteral("xJust"), 15, 255, 1,
        FiltrarTextoXML(g.Opcoes.RetirarEspacos, xJust, g.Opcoes.RetirarAcentos));
    g.wGrupo(QStringLiteral("/infInut"));
    g.wGrupo(QStringLiteral("/inutNFe"));
    return g.ListaDeAlertas.isEmpty();
}

QString TinutNFe::ObterNomeArquivo() const
{
    // Needs the Id set by GerarXML or by reading a text; while it is empty the name has nothing
    // before the hyphen. A full Id leaves 41 digits.
    return SomenteDigitos(IDInutilizacao) + QStringLiteral("-ped-inu.xml");
}

namespace {

// 14 digits as CNPJ, 11 as CPF, each with its validity alert; any other count neither.
void GerarCNPJouCPF(TGerador& g, const QString& IdCNPJ, const QString& IdCPF, const QString& Digitos)
{
    // The length alone decides, so callers must strip punctuation first: a formatted CNPJ has 18
    // characters and would match neither branch.
    if (Digitos.size() == 14) {
        g.wCampo(tcStr, IdCNPJ, QStringLiteral("CNPJ"), 14, 14, 1, Digitos);
        if (!ValidarCNPJ(Digitos))
            g.wAlerta(IdCNPJ, QStringLiteral("CNPJ"), QString(), nfew::kConteudoInvalido);
    } else if (Digitos.size() == 11) {
        g.wCampo(tcStr, IdCPF, QStringLiteral("CPF"), 11, 11, 1, Digitos);
        if (!ValidarCPF(Digitos))
            g.wAlerta(IdCPF, QStringLiteral("CPF"), QString(), nfew::kConteudoInvalido);
    }
}

// The recipient and totals of an EPEC: an NF-e always names its recipient with the three totals;
// an NFC-e only an identified one, then the note's total and ICMS.
void GerarDetEPEC(TGerador& g, const TDetEvento& d, bool NFe)
{
    g.wCampo(tcInt, QStringLiteral("P20"), QStringLiteral("cOrgaoAutor"), 1, 2, 1, d.cOrgaoAutor);
    g.wCampo(tcStr, QStringLiteral("P21"), QStringLiteral("tpAutor"), 1, 1, 1, TipoAutorToStr(d.tpAutor));
    g.wCampo(tcStr, QStringLiteral("P22"), QStringLiteral("verAplic"), 1, 20, 1, d.verAplic);
    // The author's state code also selects the time zone of the issue date.
    g.wCampo(tcStr, QStringLiteral("P23"), QStringLiteral("dhEmi"), 1, 50, 1, DataHoraComFuso(d.dhEmi, d.cOrgaoAutor));
    g.wCampo(tcStr, QStringLiteral("P24"), QStringLiteral("tpNF"), 1, 1, 1, tpNFToStr(d.tpNF));
    g.wCampo(tcStr, QStringLiteral("P25"), QStringLiteral("IE"), 2, 14, 1, d.IE);

    const TDestEvento& dest = d.dest;
    const QString doc = SomenteDigitos(dest.CNPJCPF);
    // Either sign is enough. With UF equal to EX and no foreign document, idEstrangeiro is still
    // the field written, with an empty value.
    const bool estrangeiro = !dest.idEstrangeiro.isEmpty() || dest.UF == u"EX";
    const auto identificacao = [&] {
        if (estrangeiro)
            g.wCampo(tcStr, QStringLiteral("P30"), QStringLiteral("idEstrangeiro"), 5, 20, 1, dest.idEstrangeiro);
        else
            GerarCNPJouCPF(g, QStringLiteral("P28"), QStringLiteral("P29"), doc);
    };
    // The layouts differ in where the totals go: inside dest for an NF-e, after it for an NFC-e,
    // which also has no vST and no recipient IE.
    if (NFe) {
        g.wGrupo(QStringLiteral("dest"));
        g.wCampo(tcStr, QStringLiteral("P27"), QStringLiteral("UF"), 2, 2, 1, dest.UF);
        identificacao();
        if (!dest.IE.isEmpty())
            g.wCampo(tcStr, QStringLiteral("P31"), QStringLiteral("IE"), 2, 14, 1, dest.IE);
        g.wCampo(tcDe2, QStringLiteral("P32"), QStringLiteral("vNF"), 1, 15, 1, d.vNF);
        g.wCampo(tcDe2, QStringLiteral("P33"), QStringLiteral("vICMS"), 1, 15, 1, d.vICMS);
        g.wCampo(tcDe2, QStringLiteral("P34"), QStringLiteral("vST"), 1, 15, 1, d.vST);
        g.wGrupo(QStringLiteral("/dest"));
        // Leaving here keeps vNF and vICMS from being written a second time below.
        return;
    }
    // Both a UF and some document are needed; a CPF without a UF leaves the whole group out.
    if (!dest.UF.isEmpty() && (!doc.isEmpty() || !dest.idEstrangeiro.isEmpty())) {
        g.wGrupo(QStringLiteral("dest"));
        g.wCampo(tcStr, QStringLiteral("P27"), QStringLiteral("UF"), 2, 2, 1, dest.UF);
        identificacao();
        g.wGrupo(QStringLiteral("/dest"));
    }
    g.wCampo(tcDe2, QStringLiteral("P32"), QStringLiteral("vNF"), 1, 15, 1, d.vNF);
    g.wCampo(tcDe2, QStringLiteral("P33"), QStringLiteral("vICMS"), 1, 15, 1, d.vICMS);
}

} // namespace

TInfEventoCollectionItem& TEventoNFe::AdicionarEvento()
{
    // Each item lives in its own allocation, so the returned reference stays valid when further
    // events are added, until that item is removed. The caller fills in the empty item.
    Evento.push_back(std::make_unique<TInfEventoCollectionItem>());
    return *Evento.back();
}

bool TEventoNFe::GerarXML()
{
    TGerador& g = Gerador;
    g.ArquivoFormatoXML.clear();
    g.ListaDeAlertas.clear();
    g.wGrupo(Raiz(QStringLiteral("envEvento"), Versao));
    g.wCampo(tcInt, QStringLiteral("HP03"), QStringLiteral("idLote"), 1, 15, 1, idLote);
    for (const auto& item : Evento) {
        // Taken by non-const reference because the Id computed below is stored back into the
        // event.
        TInfEvento& e = item->InfEvento;
        const TDetEvento& d = e.DetEvento;
        const QString chave = SomenteDigitos(e.Chave);
        // The prefix takes 2 characters, the event type 6, the key 44 and the sequence 2, which
        // makes 54. Sequence 1 appears here as 01, while HP15 writes it unpadded.
        e.Id = QStringLiteral("ID") + e.TipoEvento() + chave + Zeros(e.nSeqEvento, 2);
        const int orgao = e.cOrgao();

        // The namespace is declared again on the inner element, so an evento remains complete when
        // taken out of the batch.
        g.wGrupo(Raiz(QStringLiteral("evento"), Versao));
        g.wGrupo(QStringLiteral("infEvento") + AtributoXML(QStringLiteral("Id"), e.Id));
        // A key of 43 digits gives 53 characters and ends up here; the key check below then looks
        // at its content as well.
        if (e.Id.size() < 54)
            g.wAlerta(QStringLiteral("HP07"), QStringLiteral("Id"), QString(), QStringLiteral("ID de Evento inválido"));
        g.wCampo(tcInt, QStringLiteral("HP08"), QStringLiteral("cOrgao"), 1, 2, 1, orgao);
        g.wCampo(tcStr, QStringLiteral("HP09"), QStringLiteral("tpAmb"), 1, 1, 1, TpAmbToStr(e.tpAmbiente));
        GerarCNPJouCPF(g, QStringLiteral("HP10"), QStringLiteral("HP11"), SomenteDigitos(e.CNPJ));
        g.wCampo(tcStr, QStringLiteral("HP12"), QStringLiteral("chNFe"), 44, 44, 1, chave);
        if (!ValidarChave(chave))
            g.wAlerta(
                QStringLiteral("HP12"), QStringLiteral("chNFe"), QString(), QStringLiteral("Chave de NFe inválida"));
        // The offset follows the body the event is addressed to, the same value as in HP08.
        g.wCampo(
            tcStr, QStringLiteral("HP13"), QStringLiteral("dhEvento"), 1, 50, 1, DataHoraComFuso(e.DataEvento, orgao));
        g.wCampo(tcInt, QStringLiteral("HP14"), QStringLiteral("tpEvento"), 6, 6, 1, e.TipoEvento());
        g.wCampo(tcInt, QStringLiteral("HP15"), QStringLiteral("nSeqEvento"), 1, 2, 1, e.nSeqEvento);
        g.wCampo(tcStr, QStringLiteral("HP16"), QStringLiteral("verEvento"), 1, 4, 1, e.VersaoEvento());
        g.wGrupo(QStringLiteral("detEvento") + AtributoXML(QStringLiteral("versao"), e.VersaoEvento()));
        // The EPEC's published description is the four letters "EPEC", below the usual minimum.
        g.wCampo(tcStr, QStringLiteral("HP19"), QStringLiteral("descEvento"), e.TpEvento == teEPECNFe ? 4 : 5, 60, 1,
            e.DescEvento());
        // The event type selects what follows the description. Types without a case, such as the
        // other three recipient manifestations, carry the description alone.
        switch (e.TpEvento) {
        case teCCe:
            g.wCampo(tcStr, QStringLiteral("HP20"), QStringLiteral("xCorrecao"), 15, 1000, 1, d.xCorrecao);
            // A text set on the event takes precedence; the standard conditions of use fill in
            // when it is empty.
            g.wCampo(tcStr, QStringLiteral("HP20a"), QStringLiteral("xCondUso"), 1, 5000, 1,
                d.xCondUso().isEmpty() ? TDetEvento::CondicaoDeUsoCCe() : d.xCondUso());
            break;
        case teCancelamento:
            g.wCampo(tcStr, QStringLiteral("HP20"), QStringLiteral("nProt"), 15, 15, 1, d.nProt);
            g.wCampo(tcStr, QStringLiteral("HP21"), QStringLiteral("xJust"), 15, 255, 1, d.xJust);
            break;
        case teManifDestOperNaoRealizada:
            g.wCampo(tcStr, QStringLiteral("HP21"), QStringLiteral("xJust"), 15, 255, 1, d.xJust);
            break;
        case tePedProrrog1:
        case tePedProrrog2:
            g.wCampo(tcStr, QStringLiteral("P19"), QStringLiteral("nProt"), 15, 15, 1, d.nProt);
            // An empty list writes the protocol with no item and raises no alert here.
            for (const TItemPedido& it : d.itemPedido) {
                g.wGrupo(
                    QStringLiteral("itemPedido") + AtributoXML(QStringLiteral("numItem"), QString::number(it.numItem)));
                g.wCampo(tcDe2, QStringLiteral("P22"), QStringLiteral("qtdeItem"), 1, 15, 1, it.qtdeItem);
                g.wGrupo(QStringLiteral("/itemPedido"));
            }
            break;
        case teCanPedProrrog1:
        case teCanPedProrrog2:
            // The 54 characters equal the length of the Id built above, as the value names an
            // earlier request event.
            g.wCampo(tcStr, QStringLiteral("P19"), QStringLiteral("idPedidoCancelado"), 54, 54, 1, d.idPedidoCancelado);
            g.wCampo(tcStr, QStringLiteral("P20"), QStringLiteral("nProt"), 15, 15, 1, d.nProt);
            break;
        case teEPECNFe:
            // The model is taken from the access key, not from a field of the event; anything
            // other than 55 gets the NFC-e layout.
            GerarDetEPEC(g, d, ExtrairModeloChaveAcesso(chave) == u"55");
            break;
        default:
            break;
        }
        g.wGrupo(QStringLiteral("/detEvento"));
        g.wGrupo(QStringLiteral("/infEvento"));
        g.wGrupo(QStringLiteral("/evento"));
    }
    g.wGrupo(QStringLiteral("/envEvento"));
    return g.ListaDeAlertas.isEmpty();
}

// The type comes from the caller and is not compared with the stored events. Corrections,
// cancellations and manifestations are named by batch number, the rest by access key.
QString TEventoNFe::ObterNomeArquivo(TdfeTpEvento tpEvento) const
{
    const QString lote = QString::number(idLote);
    // A batch of several events is named after its first one; an empty batch gives an empty key
    // instead of reading a missing element.
    const QString chave = Evento.empty() ? QString() : SomenteDigitos(Evento.front()->InfEvento.Chave);
    switch (tpEvento) {
    case teCCe:
        return lote + QStringLiteral("-cce.xml");
    case teCancelamento:
        return lote + QStringLiteral("-can-eve.xml");
    case teManifDestConfirmacao:
    case teManifDestCiencia:
    case teManifDestDesconhecimento:
    case teManifDestOperNaoRealizada:
        return lote + QStringLiteral("-man-des.xml");
    case teEPECNFe:
        return chave + QStringLiteral("-ped-epec.xml");
    case tePedProrrog1:
    case tePedProrrog2:
        return chave + QStringLiteral("-ped-prorr.xml");
    case teCanPedProrrog1:
    case teCanPedProrrog2:
        return chave + QStringLiteral("-can-prorr.xml");
    default:
        // Stricter than GerarXML, which accepts a type it has no case for: a new event type needs
        // a file suffix here before it can be named.
        throw EventoException(QStringLiteral("Obter nome do arquivo de Evento não Implementado!"));
    }
}

namespace {

// Turns both ways of failing, a false result and a standard exception, into false. The output is
// assigned on success alone.
bool LerArquivo(const QString& caminho, QByteArray& texto)
{
    TLeitor l;
    try {
        if (!l.CarregarArquivo(caminho))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    texto = l.Arquivo;
    return true;
}

} // namespace

bool TinutNFe::LerXML(const QString& CaminhoArquivo)
{
    QByteArray texto;
    // The second call is skipped when loading fails, so the object keeps its former values.
    return LerArquivo(CaminhoArquivo, texto) && LerXMLFromString(texto);
}

// Reads the same text twice: first the request fields into this object, then the service's answer
// into RetInutNFe. An exception in the first pass returns false, with the fields read up to then
// already replaced. Otherwise the result is that of the second pass, whether or not a request was
// found.
bool TinutNFe::LerXMLFromString(const QByteArray& Texto)
{
    TLeitor L;
    L.Arquivo = Texto;
    try {
        if (!L.rExtrai(1, QStringLiteral("infInut")).isEmpty()) {
            IDInutilizacao = L.rAtributo(QStringLiteral("Id")).toString();
            bool ok = false;
            const TdfeTipoAmbiente amb = StrToTpAmb(ok, L.rCampo(tcStr, QStringLiteral("tpAmb")).toString());
            // An unrecognised environment code leaves the previous tpAmb in place.
            if (ok)
                tpAmb = amb;
            // Text that cannot be converted to a number becomes 0 here and in the numeric fields
            // below.
            cUF = int(L.rCampo(tcInt, QStringLiteral("cUF")).toLongLong());
            ano = int(L.rCampo(tcInt, QStringLiteral("ano")).toLongLong());
            CNPJ = L.rCampo(tcStr, QStringLiteral("CNPJ")).toString();
            modelo = int(L.rCampo(tcInt, QStringLiteral("mod")).toLongLong());
            serie = int(L.rCampo(tcInt, QStringLiteral("serie")).toLongLong());
            nNFIni = int(L.rCampo(tcInt, QStringLiteral("nNFIni")).toLongLong());
            nNFFin = int(L.rCampo(tcInt, QStringLiteral("nNFFin")).toLongLong());
            xJust = L.rCampo(tcStr, QStringLiteral("xJust")).toString();
        }
        if (!L.rExtrai(1, QStringLiteral("inutNFe")).isEmpty())
            Versao = L.rAtributo(QStringLiteral("versao")).toString();
    } catch (const std::exception&) {
        return false;
    }
    TRetInutNFe ret;
    ret.Leitor.Arquivo = Texto;
    const bool r = ret.LerXml();
    // A text that holds just the answer still identifies the voiding through the answer's Id. An
    // Id read above, or left from earlier use, is kept together with its environment.
    if (IDInutilizacao.isEmpty()) {
        IDInutilizacao = ret.Id;
        tpAmb = ret.tpAmb;
    }
    // The copy goes field by field, so a field added to the answer has to be added here too or it
    // is lost with the local reader object.
    RetInutNFe.versao = ret.versao;
    RetInutNFe.Id = ret.Id;
    RetInutNFe.tpAmb = ret.tpAmb;
    RetInutNFe.verAplic = ret.verAplic;
    RetInutNFe.cStat = ret.cStat;
    RetInutNFe.xMotivo = ret.xMotivo;
    RetInutNFe.xJust = ret.xJust;
    RetInutNFe.cUF = ret.cUF;
    RetInutNFe.ano = ret.ano;
    RetInutNFe.CNPJ = ret.CNPJ;
    RetInutNFe.Modelo = ret.Modelo;
    RetInutNFe.Serie = ret.Serie;
    RetInutNFe.nNFIni = ret.nNFIni;
    RetInutNFe.nNFFin = ret.nNFFin;
    RetInutNFe.dhRecbto = ret.dhRecbto;
    RetInutNFe.nProt = ret.nProt;
    return r;
}

bool TEventoNFe::LerXML(const QString& CaminhoArquivo)
{
    QByteArray texto;
    return LerArquivo(CaminhoArquivo, texto) && LerXMLFromString(texto);
}

bool TEventoNFe::LerXMLFromString(const QByteArray& Texto)
{
    TRetEventoNFe ret;
    ret.Leitor.Arquivo = Texto;
    const bool r = ret.LerXml();
    // An item is appended whatever LerXml returned, and existing ones stay. Reading into an object
    // already in use therefore makes the list longer, and file names keep following the older
    // first event.
    TInfEventoCollectionItem& item = AdicionarEvento();
    item.InfEvento = ret.InfEvento;
    // One item holds one answer, so the first is taken; without any, RetInfEvento keeps its
    // initial state.
    if (!ret.retEvento.isEmpty())
        item.RetInfEvento = ret.retEvento.first().RetInfEvento;
    return r;
}

// Joins bytes instead of using the generator because the notes are already signed: rewriting their
// content could invalidate the signatures.
QByteArray TextoEnviNFe(
    const QString& Versao, const QString& Lote, bool ComIndSinc, bool Sincrono, const QList<QByteArray>& NotasAssinadas)
{
    QByteArray r = "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"" + Versao.toUtf8() + "\"><idLote>"
        + Lote.toUtf8() + "</idLote>";
    // Without ComIndSinc the element is left out entirely and Sincrono has no effect.
    if (ComIndSinc)
        r += Sincrono ? "<indSinc>1</indSinc>" : "<indSinc>0</indSinc>";
    for (const QByteArray& nota : NotasAssinadas) {
        // Cuts away an XML declaration or an outer wrapper. The opening tag is searched without
        // its closing bracket because attributes may follow the name.
        const qsizetype ini = nota.indexOf("<NFe");
        const qsizetype fim = nota.lastIndexOf("</NFe>");
        // The 6 is the length of the closing tag, which must be included: a start at 38 and a
        // closing tag at 5000 copy 4968 bytes. A note lacking either tag is skipped without
        // notice, so the batch can hold fewer notes than the list.
        if (ini >= 0 && fim > ini)
            r += nota.mid(ini, fim + 6 - ini);
    }
    return r + "</enviNFe>";
}

} // namespace dfeNFe
