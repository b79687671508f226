/*
 * Turns the tax authority's XML answers into plain fields. A read first finds its root element
 * with Existe, then takes fields from the element found last, stepping to deeper levels for nested
 * groups. The order of the calls therefore matters: fields of an outer element are read before
 * stepping into an inner one. A situation answer gives each of its events to a separate
 * TRetEventoNFe with its own reader, so the outer position is not disturbed. Lists are cleared
 * before reading, while other fields keep their earlier value when their part is not reached.
 */
#include "fiscal/nfce/dfeRetornosNFe.h"

#include <exception>

namespace dfeNFe {

namespace {

QString Texto(TLeitor& L, const char* tag)
{
    return L.rCampo(tcStr, QString::fromLatin1(tag)).toString();
}

int Inteiro(TLeitor& L, const char* tag)
{
    const qint64 v = L.rCampo(tcInt, QString::fromLatin1(tag)).toLongLong();
    // A number too large for an int becomes 0 instead of wrapping: 3000000000 reads as 0.
    return v > INT_MAX || v < INT_MIN ? 0 : int(v);
}

TDateTime DataHora(TLeitor& L, const char* tag)
{
    return TDateTime(L.rCampo(tcDatHor, QString::fromLatin1(tag)).toDouble());
}

double Decimal(TLeitor& L, const char* tag)
{
    return L.rCampo(tcDe2, QString::fromLatin1(tag)).toDouble();
}

// A text that is not a known environment counts as production, the same value the fields start
// with.
TdfeTipoAmbiente Ambiente(TLeitor& L)
{
    bool ok = false;
    const TdfeTipoAmbiente t = StrToTpAmb(ok, Texto(L, "tpAmb"));
    return ok ? t : taProducao;
}

// Reads an attribute of the current element, so it must be called before another Existe moves the
// reader.
QString Versao(TLeitor& L)
{
    return L.rAtributo(QStringLiteral("versao")).toString();
}

// Runs a read; anything raised by malformed content is a False answer, never a crash.
template <typename F> bool Protegido(F&& ler)
{
    try {
        return ler();
    } catch (const std::exception&) {
        return false;
    }
}

// More than a test: it also moves the reader to the element found, whose bytes are then in
// L.Grupo. Items count from 1.
bool Existe(TLeitor& L, int nivel, const char* tag, int item = 1)
{
    return !L.rExtrai(nivel, QString::fromLatin1(tag), QString(), item).isEmpty();
}

// The fields every answer of the authority opens with.
template <typename R> void LerCabecalho(TLeitor& L, R& r)
{
    // Must follow directly on finding the root, since versao is its attribute. R can be any class
    // that has these six fields under these names.
    r.versao = Versao(L);
    r.tpAmb = Ambiente(L);
    r.verAplic = Texto(L, "verAplic");
    r.cStat = Inteiro(L, "cStat");
    r.xMotivo = Texto(L, "xMotivo");
    r.cUF = Inteiro(L, "cUF");
}

// The codes that make the cancellation fields worth reading; with 100, for instance, they are left
// untouched.
bool CancelamentoOuEvento(int cStat)
{
    return cStat == 101 || cStat == 151 || cStat == 155;
}

} // namespace

bool TRetConsStatServ::LerXml()
{
    return Protegido([this] {
        TLeitor& L = Leitor;
        // Without its root nothing is assigned, so a False answer may leave the values of an
        // earlier read in place.
        if (!Existe(L, 1, "retConsStatServ"))
            return false;
        LerCabecalho(L, *this);
        dhRecbto = DataHora(L, "dhRecbto");
        tMed = Inteiro(L, "tMed");
        dhRetorno = DataHora(L, "dhRetorno");
        xObs = Texto(L, "xObs");
        return true;
    });
}

bool TretEnvNFe::LerXml()
{
    return Protegido([this] {
        TLeitor& L = Leitor;
        if (!Existe(L, 1, "retEnviNFe"))
            return false;
        LerCabecalho(L, *this);
        // The receipt fields are read straight from the root's element, with no step into a group
        // of their own.
        infRec.nRec = Texto(L, "nRec");
        infRec.dhRecbto = DataHora(L, "dhRecbto");
        infRec.tMed = Inteiro(L, "tMed");
        return true;
    });
}

namespace {

// The caller must already stand on infProt; the batch and the situation answers both come through
// here.
void LerProtocolo(TLeitor& L, TProtNFeCollectionItem& p)
{
    p.tpAmb = Ambiente(L);
    p.verAplic = Texto(L, "verAplic");
    p.chNFe = Texto(L, "chNFe");
    p.dhRecbto = DataHora(L, "dhRecbto");
    p.nProt = Texto(L, "nProt");
    p.digVal = Texto(L, "digVal");
    p.cStat = Inteiro(L, "cStat");
    p.xMotivo = Texto(L, "xMotivo");
}

} // namespace

bool TRetConsReciNFe::LerXML()
{
    // Cleared outside the guarded read, so a failed read leaves no protocols from the answer
    // before.
    ProtNFe.clear();
    return Protegido([this] {
        TLeitor& L = Leitor;
        if (!Existe(L, 1, "retConsReciNFe"))
            return false;
        LerCabecalho(L, *this);
        nRec = Texto(L, "nRec");
        cMsg = Inteiro(L, "cMsg");
        xMsg = Texto(L, "xMsg");
        // Only a processed batch (104) has protocols to list; with 105, still in process, the list
        // stays empty.
        if (cStat == 104) {
            // Asks for item 1, 2 and so on until one is missing: two notes end the loop at i = 3.
            for (int i = 1; Existe(L, 1, "protNFe", i); ++i) {
                TProtNFeCollectionItem p;
                // Taken before the step to infProt, which replaces L.Grupo. An element without
                // infProt is still listed, with its XML and cStat 0.
                p.XMLprotNFe = L.Grupo;
                if (Existe(L, 2, "infProt"))
                    LerProtocolo(L, p);
                ProtNFe.append(p);
            }
        }
        return true;
    });
}

bool TRetCancNFe::LerXml()
{
    return Protegido([this] {
        TLeitor& L = Leitor;
        if (!Existe(L, 1, "infCanc"))
            return false;
        LerCabecalho(L, *this);
        // The key, date and number are filled only when the cancellation was accepted.
        if (CancelamentoOuEvento(cStat)) {
            chNFE = Texto(L, "chNFe");
            dhRecbto = DataHora(L, "dhRecbto");
            nProt = Texto(L, "nProt");
        }
        return true;
    });
}

bool TRetConsSitNFe::LerXml()
{
    procEventoNFe.clear();
    return Protegido([this] {
        TLeitor& L = Leitor;
        if (!Existe(L, 1, "retConsSitNFe"))
            return false;
        LerCabecalho(L, *this);
        nRec = Texto(L, "nRec");
        dhRecbto = DataHora(L, "dhRecbto");
        chNFe = Texto(L, "chNFe");

        // Codes under which the note's own protocol is looked for, the denials 110 and 301 to 303
        // among them. With another code, such as 217, protNFe is not touched.
        static const int comProtocolo[] = { 100, 101, 104, 110, 150, 151, 155, 301, 302, 303 };
        if (std::find(std::begin(comProtocolo), std::end(comProtocolo), cStat) != std::end(comProtocolo)
            && Existe(L, 1, "protNFe")) {
            XMLprotNFe = L.Grupo;
            if (Existe(L, 2, "infProt")) {
                TProtNFeCollectionItem p;
                LerProtocolo(L, p);
                // Copied field by field because protNFe is a TProcNFe, which cannot be copied and
                // has paths, texts and a writer of its own that must stay.
                protNFe.tpAmb = p.tpAmb;
                protNFe.verAplic = p.verAplic;
                protNFe.chNFe = p.chNFe;
                protNFe.dhRecbto = p.dhRecbto;
                protNFe.nProt = p.nProt;
                protNFe.digVal = p.digVal;
                protNFe.cStat = p.cStat;
                protNFe.xMotivo = p.xMotivo;
            }
        }

        // Zero tells the caller that this answer had no cancellation block, even if an earlier one
        // did.
        retCancNFe.cStat = 0;
        if (CancelamentoOuEvento(cStat) && Existe(L, 1, "infCanc")) {
            retCancNFe.tpAmb = Ambiente(L);
            retCancNFe.verAplic = Texto(L, "verAplic");
            retCancNFe.cStat = Inteiro(L, "cStat");
            retCancNFe.xMotivo = Texto(L, "xMotivo");
            retCancNFe.cUF = Inteiro(L, "cUF");
            retCancNFe.chNFE = Texto(L, "chNFe");
            retCancNFe.dhRecbto = DataHora(L, "dhRecbto");
            retCancNFe.nProt = Texto(L, "nProt");
        }

        for (int i = 1; Existe(L, 1, "procEventoNFe", i); ++i) {
            TRetEventoNFeCollectionItem item;
            item.RetEventoNFe->Leitor.Arquivo = L.Grupo;
            item.RetEventoNFe->XML = L.Grupo;
            // The result is not checked: an event that cannot be read stays in the list with its
            // XML.
            item.RetEventoNFe->LerXml();
            // Moved, as the item owns its reader through a unique_ptr.
            procEventoNFe.push_back(std::move(item));
        }
        return true;
    });
}

bool TRetInutNFe::LerXml()
{
    return Protegido([this] {
        TLeitor& L = Leitor;
        // A saved text may hold the request before the answer; the Id is taken from the request's
        // infInut.
        if (Existe(L, 1, "inutNFe") && Existe(L, 2, "infInut"))
            Id = L.rAtributo(QStringLiteral("Id")).toString();
        // infInut is tried only when retInutNFe is missing, so the reader stays on the full answer
        // when there is one.
        if (!Existe(L, 1, "retInutNFe") && !Existe(L, 1, "infInut"))
            return false;
        LerCabecalho(L, *this);
        ano = Inteiro(L, "ano");
        CNPJ = Texto(L, "CNPJ");
        Modelo = Inteiro(L, "mod");
        Serie = Inteiro(L, "serie");
        nNFIni = Inteiro(L, "nNFIni");
        nNFFin = Inteiro(L, "nNFFin");
        dhRecbto = DataHora(L, "dhRecbto");
        nProt = Texto(L, "nProt");
        // Read last, because this step moves the reader away from the answer the fields above come
        // from.
        if (Existe(L, 1, "infInut"))
            xJust = Texto(L, "xJust");
        return true;
    });
}

bool TRetEventoNFe::LerXml()
{
    retEvento.clear();
    return Protegido([this] {
        TLeitor& L = Leitor;
        // The request half, present when the text holds the event as sent; the answer half below
        // is read either way.
        if (Existe(L, 1, "evento") && Existe(L, 2, "infEvento")) {
            TInfEvento& e = InfEvento;
            e.Id = L.rAtributo(QStringLiteral("Id")).toString();
            e.SetcOrgao(Inteiro(L, "cOrgao"));
            e.tpAmbiente = Ambiente(L);
            e.CNPJ = Texto(L, "CNPJ");
            if (e.CNPJ.isEmpty())
                e.CNPJ = Texto(L, "CPF");
            e.Chave = Texto(L, "chNFe");
            e.DataEvento = DataHora(L, "dhEvento");
            bool ok = false;
            const TdfeTpEvento tipo = StrToTpEvento(ok, Texto(L, "tpEvento"));
            // An unknown event type leaves the field as it was; tpAutor and tpNF below follow the
            // same rule.
            if (ok)
                e.TpEvento = tipo;
            e.nSeqEvento = Inteiro(L, "nSeqEvento");
            if (Existe(L, 3, "detEvento")) {
                TDetEvento& d = e.DetEvento;
                d.versao = L.rAtributo(QStringLiteral("versao")).toString();
                d.descEvento = Texto(L, "descEvento");
                d.xCorrecao = Texto(L, "xCorrecao");
                d.SetxCondUso(Texto(L, "xCondUso"));
                d.nProt = Texto(L, "nProt");
                d.xJust = Texto(L, "xJust");
                d.cOrgaoAutor = Inteiro(L, "cOrgaoAutor");
                const TdfeTipoAutor autor = StrToTipoAutor(ok, Texto(L, "tpAutor"));
                if (ok)
                    d.tpAutor = autor;
                d.verAplic = Texto(L, "verAplic");
                d.dhEmi = DataHora(L, "dhEmi");
                const TdfeTipoNFe tpNF = StrTotpNF(ok, Texto(L, "tpNF"));
                if (ok)
                    d.tpNF = tpNF;
                d.IE = Texto(L, "IE");
                // The three amounts are read inside dest, so without that group they keep their
                // values.
                if (Existe(L, 4, "dest")) {
                    d.dest.UF = Texto(L, "UF");
                    d.dest.CNPJCPF = Texto(L, "CNPJ");
                    if (d.dest.CNPJCPF.isEmpty())
                        d.dest.CNPJCPF = Texto(L, "CPF");
                    d.dest.idEstrangeiro = Texto(L, "idEstrangeiro");
                    d.dest.IE = Texto(L, "IE");
                    d.vNF = Decimal(L, "vNF");
                    d.vICMS = Decimal(L, "vICMS");
                    d.vST = Decimal(L, "vST");
                }
            }
        }

        const char* raiz = Existe(L, 1, "retEnvEvento") ? "retEnvEvento" : "retEvento";
        // Searches again to place the reader on the chosen root: for a lone retEvento the first
        // search found nothing. LerCabecalho does not fit here, as this answer has cOrgao and no
        // cUF.
        if (!Existe(L, 1, raiz))
            return false;
        versao = Versao(L);
        idLote = Inteiro(L, "idLote");
        tpAmb = Ambiente(L);
        verAplic = Texto(L, "verAplic");
        cOrgao = Inteiro(L, "cOrgao");
        cStat = Inteiro(L, "cStat");
        xMotivo = Texto(L, "xMotivo");

        // Level 2 looks inside the answer's root, so the request's own infEvento is not counted as
        // a result.
        for (int i = 1; Existe(L, 2, "infEvento", i); ++i) {
            TRetInfEventoCollectionItem item;
            TRetInfEvento& r = item.RetInfEvento;
            r.XML = L.Grupo;
            r.Id = L.rAtributo(QStringLiteral("Id")).toString();
            r.tpAmb = Ambiente(L);
            r.verAplic = Texto(L, "verAplic");
            r.cOrgao = Inteiro(L, "cOrgao");
            r.cStat = Inteiro(L, "cStat");
            r.xMotivo = Texto(L, "xMotivo");
            r.chNFe = Texto(L, "chNFe");
            bool ok = false;
            const TdfeTpEvento tipo = StrToTpEvento(ok, Texto(L, "tpEvento"));
            if (ok)
                r.tpEvento = tipo;
            r.xEvento = Texto(L, "xEvento");
            r.nSeqEvento = Inteiro(L, "nSeqEvento");
            r.CNPJDest = Texto(L, "CNPJDest");
            if (r.CNPJDest.isEmpty())
                r.CNPJDest = Texto(L, "CPFDest");
            r.emailDest = Texto(L, "emailDest");
            r.cOrgaoAutor = Inteiro(L, "cOrgaoAutor");
            r.dhRegEvento = DataHora(L, "dhRegEvento");
            r.nProt = Texto(L, "nProt");
            // L.Grupo holds the element with its tags, so both are removed to leave the bare key.
            for (int j = 1; Existe(L, 3, "chNFePend", j); ++j)
                r.chNFePend << QString::fromUtf8(L.Grupo)
                                   .remove(QStringLiteral("<chNFePend>"))
                                   .remove(QStringLiteral("</chNFePend>"));
            retEvento.append(item);
        }
        return true;
    });
}

} // namespace dfeNFe
