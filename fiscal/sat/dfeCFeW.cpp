/*
 * Writes a TCFe as CF-e XML, in full or only as the application's part. GerarXml resets the shared
 * Gerador, opens CFe and infCFe, lets GerarInfCFe call one writer per group, adds the signature
 * and reports whether any alert was raised. The writers append to that one Gerador, so the order
 * of the calls is the order of the tags, and each opened group has to be closed by its own writer.
 * Completo() decides tag by tag what the shorter form leaves out. PIS and COFINS go through the
 * functions and tables they share with the reader.
 */
#include "fiscal/sat/dfeCFeW.h"

#include "fiscal/sat/dfeCFePisCofins.h"
#include "fiscal/xml/dfeAuxiliar.h"

namespace dfeCFe {

namespace {
const QString kConteudoInvalido = QStringLiteral("Conteúdo inválido");
// The limits in these two texts are repeated as numbers in GerarDet (500) and GerarPagto (10);
// change them together.
const QString kMaximo500 = QStringLiteral("Número de ocorrências maior que o máximo permitido - Máximo 500");
const QString kMaximo10 = QStringLiteral("Número de ocorrências maior que o máximo permitido - Máximo 10");

// Currency is not a type QVariant knows by itself, so it is wrapped explicitly for wCampo.
QVariant ComoVariant(Currency c)
{
    return QVariant::fromValue(c);
}

// Zero and negative values both count as not filled in. The group writers use this to decide
// whether a group appears at all.
bool MaiorQueZero(Currency c)
{
    return c > Currency();
}

// Puts the generic writer's blank collapsing back when the scope ends, whatever happens.
class TRetirarEspacosDesligado {
public:
    // The initialisers run before the body, so FAntes holds the caller's setting and not the false
    // assigned below. Scopes nested in each other therefore restore correctly.
    explicit TRetirarEspacosDesligado(TGerador& g)
        : FGerador(g)
        , FAntes(g.Opcoes.RetirarEspacos)
    {
        g.Opcoes.RetirarEspacos = false;
    }
    ~TRetirarEspacosDesligado() { FGerador.Opcoes.RetirarEspacos = FAntes; }

private:
    // A reference, so the writer has to outlive this object, which sets the option back in its
    // destructor.
    TGerador& FGerador;
    bool FAntes;
};
} // namespace

QString GruposForaDoCaminho()
{
    // Each name has a bar on both sides, the first and last included; a new one goes between two
    // bars.
    return QStringLiteral("|?xml version|CFe xmlns|infCFe versao|obsCont|obsFisco|");
}

void IniciarDocumento(TGerador& g)
{
    // The writer object is used again for each document, so the output of the last one is dropped
    // before the XML text is replaced by the declaration.
    g.LayoutArquivoTXT.clear();
    g.ArquivoFormatoTXT.clear();
    g.ArquivoFormatoXML = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // The line break belongs to the indented form only; otherwise the first group follows the
    // declaration directly.
    if (g.Opcoes.IdentarXML)
        g.ArquivoFormatoXML += "\r\n";
}

void EscreverAssinatura(TGerador& g, TdfeTagAssinatura Tag, TSignature& s, const QString& Digitos)
{
    // GerarAssinatura decides from the option and the signature's content; when it says no, the
    // signature is neither changed nor written.
    if (!GerarAssinatura(Tag, s))
        return;
    // Must name the same value as the Id attribute that GerarXml writes: digits 3519 give
    // "#CFe3519" here and "CFe3519" there. If the two differ, the reference points at nothing.
    s.URI = QStringLiteral("#CFe") + Digitos;
    // The signature has a writer of its own, so it takes over the document's indentation to look
    // like the rest.
    s.Gerador().Opcoes.IdentarXML = g.Opcoes.IdentarXML;
    // The block's own writer keeps its alerts (a real certificate is longer than its bound)
    // and the document lives as long as the SAT component: keep only this block's.
    s.Gerador().ListaDeAlertas.clear();
    s.GerarXML();
    // The finished block is inserted as text. Its alerts stay in its own writer and so do not
    // count in the result of GerarXml.
    g.wTexto(s.Gerador().ArquivoFormatoXML);
}

TCFeW::TCFeW(TCFe* AOwner)
    : CFe(AOwner)
{
    // Set once here, as IniciarDocumento does not touch it. The TCFe is only pointed to and has to
    // outlive this writer.
    Gerador.FIgnorarTagNivel = GruposForaDoCaminho();
}

QString TCFeW::ObterNomeArquivo() const
{
    // "CFe3519" gives "3519-cfe.xml". The prefix falls away with everything else that is not a
    // digit.
    return SomenteDigitos(CFe->infCFe.ID) + QStringLiteral("-cfe.xml");
}

bool TCFeW::GerarXml(bool ApenasTagsAplicacao)
{
    // The parameter hides the member of the same name, hence this->. It is stored before the first
    // tag, because the choice between the two forms is made from here on.
    this->ApenasTagsAplicacao = ApenasTagsAplicacao;
    TGerador& g = Gerador;
    IniciarDocumento(g);

    g.wGrupo(QStringLiteral("CFe"));

    const TInfCFe& inf = CFe->infCFe;
    // The key digits named by the layout's prefix, so that the signature's reference finds them.
    const QString digitos = SomenteDigitos(inf.ID);
    // The group's name and attributes are built as one string, since wGrupo takes them together.
    // The application's part ends up with versaoDadosEnt alone.
    QString infCFe = QStringLiteral("infCFe");
    if (Completo())
        infCFe += AtributoXML(QStringLiteral("versao"), FormatarVersao(inf.versao));
    infCFe += AtributoXML(QStringLiteral("versaoDadosEnt"), FormatarVersao(inf.versaoDadosEnt));
    if (Completo()) {
        QString sb = QString::number(inf.versaoSB);
        // The number is brought to exactly six characters: 10100 becomes "010100", and a longer
        // 1234567 keeps its first six, "123456".
        sb = sb.size() < 6 ? QString(6 - sb.size(), QLatin1Char('0')) + sb : sb.left(6);
        infCFe += AtributoXML(QStringLiteral("versaoSB"), sb);
        // An ID with digits is rebuilt as the prefix plus those digits, whatever form it came in.
        // One without digits is written as it stands, trimmed and without a prefix.
        infCFe += AtributoXML(
            QStringLiteral("Id"), digitos.isEmpty() ? inf.ID.trimmed() : QStringLiteral("CFe") + digitos);
    }
    g.wGrupo(infCFe, QStringLiteral("A01"));
    GerarInfCFe();
    g.wGrupo(QStringLiteral("/infCFe"));

    // Placed after infCFe is closed and before CFe is, which makes the signature a sibling of the
    // group it refers to.
    EscreverAssinatura(g, Opcoes.GerarTagAssinatura, CFe->signature, digitos);

    g.wGrupo(QStringLiteral("/CFe"));
    // Alerts do not stop the writing: on false the XML is still complete in Gerador, and the
    // reasons are in ListaDeAlertas.
    return g.ListaDeAlertas.isEmpty();
}

// The order is part of the contract with the reader: LerXml cuts ide, emit, dest and entrega from
// the text before the first item, takes the items up to the totals, and looks for the remaining
// groups after that. Moving a call here would hide a group from it.
void TCFeW::GerarInfCFe()
{
    GerarIde();
    GerarEmit();
    GerarDest();
    GerarEntrega();
    GerarDet();
    GerarTotal();
    GerarPagto();
    GerarInfAdic();
}

void TCFeW::GerarIde()
{
    TGerador& g = Gerador;
    const Tide& ide = CFe->ide;
    g.wGrupo(QStringLiteral("ide"), QStringLiteral("B01"));
    // These tags appear in the full document only. CNPJ, signAC and numeroCaixa below belong to
    // both forms.
    if (Completo()) {
        // The three numbers in a wCampo call are the least size, the greatest size and the
        // occurrences, the same order as in a TCampoPisCofins row.
        g.wCampo(tcInt, QStringLiteral("B02"), QStringLiteral("cUF"), 2, 2, 0, ide.cUF,
            QStringLiteral("Código do UF (Unidade da Federação)"));
        // The field is already written at this point; the check adds an alert and leaves the value
        // as it is.
        if (!ValidarCodigoUF(ide.cUF))
            g.wAlerta(QStringLiteral("B02"), QStringLiteral("cUF"),
                QStringLiteral("Código do UF (Unidade da Federação)"), kConteudoInvalido);
        g.wCampo(tcInt, QStringLiteral("B03"), QStringLiteral("cNF"), 6, 6, 0, ide.cNF,
            QStringLiteral("Código numérico aleatório"));
        g.wCampo(tcInt, QStringLiteral("B04"), QStringLiteral("mod"), 2, 2, 0, ide.modelo,
            QStringLiteral("Modelo do documento fiscal"));
        g.wCampo(tcInt, QStringLiteral("B05"), QStringLiteral("nserieSAT"), 9, 9, 0, ide.nserieSAT,
            QStringLiteral("Número de série do SAT"));
        // Padded as text to six characters, so 123 is passed on as "000123"; a number of more than
        // six digits keeps its first six.
        QString n = QString::number(ide.nCFe);
        n = n.size() < 6 ? QString(6 - n.size(), QLatin1Char('0')) + n : n.left(6);
        g.wCampo(tcInt, QStringLiteral("B06"), QStringLiteral("nCFe"), 6, 6, 0, n,
            QStringLiteral("Número do Cupom Fiscal Eletrônico"));
        g.wCampo(tcDatCFe, QStringLiteral("B07"), QStringLiteral("dEmi"), 8, 8, 0, QVariant::fromValue(ide.dEmi()),
            QStringLiteral("Data de emissão"));
        // The hour comes from the full date and time, while dEmi above takes the date alone.
        g.wCampo(tcHorCFe, QStringLiteral("B08"), QStringLiteral("hEmi"), 6, 6, 0, QVariant::fromValue(ide.DataHora()),
            QStringLiteral("Hora de emissão"));
        g.wCampo(tcInt, QStringLiteral("B09"), QStringLiteral("cDV"), 1, 1, 0, ide.cDV,
            QStringLiteral("Dígito verificador da chave"));
        g.wCampo(tcStr, QStringLiteral("B10"), QStringLiteral("tpAmb"), 1, 1, 0, TpAmbToStr(ide.tpAmb),
            QStringLiteral("Tipo de ambiente"));
    }
    g.wCampoCNPJCPF(QStringLiteral("B11"), QStringLiteral("B11"), ide.CNPJ, true, true);
    g.wCampo(tcStr, QStringLiteral("B12"), QStringLiteral("signAC"), 1, 344, 1, ide.signAC,
        QStringLiteral("Assinatura do Aplicativo Comercial"));
    if (Completo())
        g.wCampo(tcStr, QStringLiteral("B13"), QStringLiteral("assinaturaQRCODE"), 344, 344, 0, ide.assinaturaQRCODE,
            QStringLiteral("Assinatura digital para uso em QR Code"));
    g.wCampo(tcInt, QStringLiteral("B14"), QStringLiteral("numeroCaixa"), 3, 3, 1, ide.numeroCaixa,
        QStringLiteral("Número do caixa ao qual o SAT está conectado"));
    g.wGrupo(QStringLiteral("/ide"));
}

void TCFeW::GerarEmit()
{
    TGerador& g = Gerador;
    const TEmit& e = CFe->Emit;
    g.wGrupo(QStringLiteral("emit"), QStringLiteral("C01"));
    g.wCampoCNPJCPF(QStringLiteral("C02"), QStringLiteral("C02"), e.CNPJ, true, true);
    // The emitter's names and address belong to the full document; the application's part
    // identifies the emitter by CNPJ and registrations.
    if (Completo()) {
        g.wCampo(tcStr, QStringLiteral("C03"), QStringLiteral("xNome"), 1, 60, 0, e.xNome,
            QStringLiteral("Razão social ou nome do emitente"));
        g.wCampo(
            tcStr, QStringLiteral("C04"), QStringLiteral("xFant"), 1, 60, 0, e.xFant, QStringLiteral("Nome fantasia"));
        GerarEnderEmit();
    }
    // Punctuation is dropped, so "123.456" is written as "123456". Text without a digit becomes
    // empty.
    g.wCampo(tcStr, QStringLiteral("C12"), QStringLiteral("IE"), 2, 14, 1, SomenteDigitos(e.IE),
        QStringLiteral("Inscrição Estadual"));
    // A municipal registration of blanks counts as none. The ISSQN regime further down depends on
    // it too: without a registration it is not written, even when it is set.
    const bool temIM = !e.IM.trimmed().isEmpty();
    if (temIM)
        g.wCampo(
            tcStr, QStringLiteral("C13"), QStringLiteral("IM"), 1, 15, 1, e.IM, QStringLiteral("Inscrição Municipal"));
    // Written in the full document only, but the regime has to be set for both forms, because the
    // ICMS, PIS and COFINS writers choose their inner groups by it.
    if (Completo())
        g.wCampo(tcInt, QStringLiteral("C14"), QStringLiteral("cRegTrib"), 1, 1, 1, RegTribToStr(e.cRegTrib),
            QStringLiteral("Código de Regime Tributário"));
    // Needs both a municipal registration and a chosen regime; RTISSNenhum stands for no regime
    // and leaves the tag out.
    if (temIM && e.cRegTribISSQN != RTISSNenhum)
        g.wCampo(tcInt, QStringLiteral("C15"), QStringLiteral("cRegTribISSQN"), 1, 1, 1,
            RegTribISSQNToStr(e.cRegTribISSQN), QStringLiteral("Regime Especial de Tributação do ISSQN"));
    g.wCampo(tcStr, QStringLiteral("C16"), QStringLiteral("indRatISSQN"), 1, 1, 1, indRatISSQNToStr(e.indRatISSQN),
        QStringLiteral("Indicador de rateio do desconto sobre subtotal entre itens sujeitos ao ISSQN"));
    g.wGrupo(QStringLiteral("/emit"));
}

// Called by GerarEmit for the full document only, and has to stay inside the emit group, where
// LerEnderEmit looks for it.
void TCFeW::GerarEnderEmit()
{
    TGerador& g = Gerador;
    const TenderEmit& a = CFe->Emit.EnderEmit;
    g.wGrupo(QStringLiteral("enderEmit"), QStringLiteral("C05"));
    g.wCampo(tcStr, QStringLiteral("C06"), QStringLiteral("xLgr"), 2, 60, 0, a.xLgr, QStringLiteral("Logradouro"));
    // The number passes through the AjustarTagNro option first; GerarEntrega does the same, so
    // both addresses treat it alike.
    g.wCampo(tcStr, QStringLiteral("C07"), QStringLiteral("nro"), 1, 60, 0,
        ExecutarAjusteTagNro(Opcoes.AjustarTagNro, a.nro), QStringLiteral("Número"));
    g.wCampo(tcStr, QStringLiteral("C08"), QStringLiteral("xCpl"), 1, 60, 0, a.xCpl, QStringLiteral("Complemento"));
    g.wCampo(tcStr, QStringLiteral("C09"), QStringLiteral("xBairro"), 2, 60, 0, a.xBairro, QStringLiteral("Bairro"));
    g.wCampo(tcStr, QStringLiteral("C10"), QStringLiteral("xMun"), 2, 60, 0, a.xMun, QStringLiteral("Município"));
    g.wCampo(tcInt, QStringLiteral("C11"), QStringLiteral("CEP"), 8, 8, 0, a.CEP, QStringLiteral("CEP"));
    g.wGrupo(QStringLiteral("/enderEmit"));
}

void TCFeW::GerarDest()
{
    TGerador& g = Gerador;
    const TDest& d = CFe->Dest;
    // The group is written even when there is no customer: unlike GerarEntrega, this method has no
    // early return.
    g.wGrupo(QStringLiteral("dest"), QStringLiteral("E01"));
    // One field holds either document number, so the call carries two field codes, E02 and E03,
    // where the emitter's repeats a single one.
    g.wCampoCNPJCPF(QStringLiteral("E02"), QStringLiteral("E03"), d.CNPJCPF, false, true);
    g.wCampo(tcStr, QStringLiteral("E04"), QStringLiteral("xNome"), 1, 60, 0, d.xNome,
        QStringLiteral("Razão social ou nome do destinatário"));
    g.wGrupo(QStringLiteral("/dest"));
}

void TCFeW::GerarEntrega()
{
    TGerador& g = Gerador;
    const TEntrega& e = CFe->Entrega;
    // The group is left out only if all six fields are empty. One filled field is enough to write
    // it, and since nothing is trimmed here, a single blank counts as filled.
    if (e.xLgr.isEmpty() && e.nro.isEmpty() && e.xCpl.isEmpty() && e.xBairro.isEmpty() && e.xMun.isEmpty()
        && e.UF.isEmpty())
        return;
    g.wGrupo(QStringLiteral("entrega"), QStringLiteral("G01"));
    g.wCampo(tcStr, QStringLiteral("G02"), QStringLiteral("xLgr"), 2, 60, 1, e.xLgr, QStringLiteral("Logradouro"));
    g.wCampo(tcStr, QStringLiteral("G03"), QStringLiteral("nro"), 1, 60, 1,
        ExecutarAjusteTagNro(Opcoes.AjustarTagNro, e.nro), QStringLiteral("Número"));
    g.wCampo(tcStr, QStringLiteral("G04"), QStringLiteral("xCpl"), 1, 60, 0, e.xCpl, QStringLiteral("Complemento"));
    g.wCampo(tcStr, QStringLiteral("G05"), QStringLiteral("xBairro"), 1, 60, 1, e.xBairro, QStringLiteral("Bairro"));
    g.wCampo(tcStr, QStringLiteral("G06"), QStringLiteral("xMun"), 2, 60, 1, e.xMun, QStringLiteral("Município"));
    g.wCampo(tcStr, QStringLiteral("G07"), QStringLiteral("UF"), 2, 2, 1, e.UF, QStringLiteral("Sigla da UF"));
    // Comes after the early return, so a sale without delivery raises no alert about its state.
    if (!ValidarUF(e.UF))
        g.wAlerta(QStringLiteral("G07"), QStringLiteral("UF"), QStringLiteral("Sigla da UF"), kConteudoInvalido);
    g.wGrupo(QStringLiteral("/entrega"));
}

void TCFeW::GerarDet()
{
    TGerador& g = Gerador;
    TDetCollection& det = CFe->Det;
    for (int i = 0; i < det.Count(); ++i) {
        // The number written is the item's own nItem and not the loop index, which the calls below
        // use from zero to find the same item.
        g.wGrupo(QStringLiteral("det") + AtributoXML(QStringLiteral("nItem"), QString::number(det.Items(i).nItem)),
            QStringLiteral("H01"));
        GerarDetProd(i);
        GerarDetImposto(i);
        // A direct child of det, after prod and imposto are closed. LerDet reads it from the item
        // before it cuts either of them.
        g.wCampo(tcStr, QStringLiteral("V01"), QStringLiteral("infAdProd"), 1, 500, 0, det.Items(i).infAdProd,
            QStringLiteral("Informações adicionais do produto"));
        g.wGrupo(QStringLiteral("/det"));
    }
    // Checked once after the loop: a document with 501 items is written whole and gets one alert.
    if (det.Count() > 500)
        g.wAlerta(QStringLiteral("H02"), QStringLiteral("nItem"), QStringLiteral("Numero do item"), kMaximo500);
}

void TCFeW::GerarDetProd(int i)
{
    TGerador& g = Gerador;
    // Not const: the next line changes the document itself, so a later reader of the TCFe sees the
    // derived rule.
    TProd& p = CFe->Det.Items(i).Prod;
    // Derived from the two flags on every writing, so a value set in indRegra beforehand is
    // replaced. Fuel counts as truncated even when Truncado is false.
    p.indRegra = p.EhCombustivel || p.Truncado ? irTruncamento : irArredondamento;
    // Fuel is priced with three decimals, other items with two. LerDetProd recognises fuel by this
    // count, so changing it here would change what is read back.
    const TdfeTipoCampo tipoUnitario = p.EhCombustivel ? tcDe3 : tcDe2;

    g.wGrupo(QStringLiteral("prod"), QStringLiteral("I01"));
    g.wCampo(tcStr, QStringLiteral("I02"), QStringLiteral("cProd"), 1, 60, 1, p.cProd,
        QStringLiteral("Código do produto ou serviço"));
    g.wCampo(tcStr, QStringLiteral("I03"), QStringLiteral("cEAN"), 8, 14, 0, p.cEAN, QStringLiteral("GTIN"));
    g.wCampo(tcStr, QStringLiteral("I04"), QStringLiteral("xProd"), 1, 120, 1, p.xProd,
        QStringLiteral("Descrição do produto ou serviço"));
    g.wCampo(tcStr, QStringLiteral("I05"), QStringLiteral("NCM"), 2, 8, 0, p.NCM, QStringLiteral("Código NCM"));
    // The tag exists from layout 0.08 on. The version tested is that of the input data, which both
    // forms carry.
    if (VersaoAoMenos(CFe->infCFe.versaoDadosEnt, 0.08))
        g.wCampo(tcStr, QStringLiteral("I05w"), QStringLiteral("CEST"), 2, 7, 0, p.CEST, QStringLiteral("Código CEST"));
    // "5.102" is written as "5102", which fills the four characters the field asks for.
    g.wCampo(
        tcEsp, QStringLiteral("I06"), QStringLiteral("CFOP"), 4, 4, 1, SomenteDigitos(p.CFOP), QStringLiteral("CFOP"));
    g.wCampo(
        tcStr, QStringLiteral("I07"), QStringLiteral("uCom"), 1, 6, 1, p.uCom, QStringLiteral("Unidade comercial"));
    g.wCampo(tcDe4, QStringLiteral("I08"), QStringLiteral("qCom"), 5, 15, 1, ComoVariant(p.qCom),
        QStringLiteral("Quantidade comercial"));
    g.wCampo(tipoUnitario, QStringLiteral("I09"), QStringLiteral("vUnCom"), 3, 15, 1, p.vUnCom,
        QStringLiteral("Valor unitário de comercialização"));
    if (Completo())
        g.wCampo(tcDe2, QStringLiteral("I10"), QStringLiteral("vProd"), 3, 15, 1, ComoVariant(p.vProd),
            QStringLiteral("Valor bruto dos produtos ou serviços"));
    g.wCampo(tcStr, QStringLiteral("I11"), QStringLiteral("indRegra"), 1, 1, 1, indRegraToStr(p.indRegra),
        QStringLiteral("Indicador da regra de cálculo do valor do item"));
    g.wCampo(tcDe2, QStringLiteral("I12"), QStringLiteral("vDesc"), 3, 15, 0, ComoVariant(p.vDesc),
        QStringLiteral("Valor do desconto"));
    g.wCampo(tcDe2, QStringLiteral("I13"), QStringLiteral("vOutro"), 3, 15, 0, ComoVariant(p.vOutro),
        QStringLiteral("Outras despesas acessórias"));
    // The item's net value and its shares of the subtotal's discount and surcharge appear in the
    // full document only, as vProd does above.
    if (Completo()) {
        g.wCampo(tcDe2, QStringLiteral("I14"), QStringLiteral("vItem"), 3, 15, 1, ComoVariant(p.vItem),
            QStringLiteral("Valor líquido do item"));
        g.wCampo(tcDe2, QStringLiteral("I15"), QStringLiteral("vRatDesc"), 3, 15, 0, ComoVariant(p.vRatDesc),
            QStringLiteral("Rateio do desconto sobre subtotal"));
        g.wCampo(tcDe2, QStringLiteral("I16"), QStringLiteral("vRatAcr"), 3, 15, 0, ComoVariant(p.vRatAcr),
            QStringLiteral("Rateio do acréscimo sobre subtotal"));
    }
    // Has to run before prod is closed, since the reader cuts these groups out of prod. An item
    // without them adds nothing.
    GerarDetObsFiscoDet(i);
    g.wGrupo(QStringLiteral("/prod"));
}

void TCFeW::GerarDetObsFiscoDet(int i)
{
    TGerador& g = Gerador;
    const TobsFiscoDetCollection& obs = CFe->Det.Items(i).Prod.obsFiscoDet;
    for (int k = 0; k < obs.Count(); ++k) {
        // The field's name goes into an attribute and its text into a tag; the reader takes them
        // with rAtributo and rCampo in the same way.
        g.wGrupo(QStringLiteral("obsFiscoDet") + AtributoXML(QStringLiteral("xCampoDet"), obs.Items(k).xCampoDet),
            QStringLiteral("I18"));
        g.wCampo(tcStr, QStringLiteral("I19"), QStringLiteral("xTextoDet"), 1, 60, 1, obs.Items(k).xTextoDet,
            QStringLiteral("Conteúdo do campo"));
        g.wGrupo(QStringLiteral("/obsFiscoDet"));
    }
}

void TCFeW::GerarDetImposto(int i)
{
    TGerador& g = Gerador;
    const TImposto& imp = CFe->Det.Items(i).Imposto;
    g.wGrupo(QStringLiteral("imposto"), QStringLiteral("M01"));
    g.wCampo(tcDe2, QStringLiteral("M02"), QStringLiteral("vItem12741"), 3, 15, 0, ComoVariant(imp.vItem12741),
        QStringLiteral("Valor aproximado dos tributos do produto"));
    // An item has either ICMS or ISSQN, never both. The operation code decides: zero or less means
    // goods, 1 or more a service.
    if (imp.ISSQN.cNatOp <= 0)
        GerarDetImpostoICMS(i);
    else
        GerarDetImpostoISSQN(i);
    // These four run for goods and services alike. The ST ones write nothing unless a value is
    // above zero.
    GerarDetImpostoPIS(i);
    GerarDetImpostoPISST(i);
    GerarDetImpostoCOFINS(i);
    GerarDetImpostoCOFINSST(i);
    g.wGrupo(QStringLiteral("/imposto"));
}

void TCFeW::GerarDetImpostoICMS(int i)
{
    TGerador& g = Gerador;
    const TICMS& icms = CFe->Det.Items(i).Imposto.ICMS;
    QString grupo;
    // The regime decides which code counts: CST under the normal regime, CSOSN under any other.
    // The code of the other system is ignored even if it is filled in.
    if (CFe->Emit.cRegTrib == RTRegimeNormal) {
        // Several codes share one inner group named after the first of them, so CST 20 goes into
        // ICMS00 and CST 60 into ICMS40. A code not listed leaves grupo empty.
        switch (icms.CST) {
        case cst00:
        case cst20:
        case cst90:
            grupo = QStringLiteral("ICMS00");
            break;
        case cst40:
        case cst41:
        case cst50:
        case cst60:
            grupo = QStringLiteral("ICMS40");
            break;
        default:
            break;
        }
    } else {
        switch (icms.CSOSN) {
        case csosn102:
        case csosn300:
        case csosn400:
        case csosn500:
            grupo = QStringLiteral("ICMSSN102");
            break;
        case csosn900:
            grupo = QStringLiteral("ICMSSN900");
            break;
        default:
            break;
        }
    }

    const QString dOrig = QStringLiteral("Origem da mercadoria");
    g.wGrupo(QStringLiteral("ICMS"), QStringLiteral("N01"));
    // With no inner group chosen, ICMS is written with nothing inside.
    if (!grupo.isEmpty()) {
        g.wGrupo(grupo);
        g.wCampo(tcStr, QStringLiteral("N06"), QStringLiteral("Orig"), 1, 1, 1, OrigToStr(icms.orig), dOrig);
        // Tests the group and not the regime again: the two ICMS names carry CST, the two ICMSSN
        // names carry CSOSN.
        if (grupo == QLatin1String("ICMS00") || grupo == QLatin1String("ICMS40"))
            g.wCampo(tcStr, QStringLiteral("N07"), QStringLiteral("CST"), 2, 2, 1, CSTICMSToStr(icms.CST),
                QStringLiteral("Tributação do ICMS"));
        else
            g.wCampo(tcStr, QStringLiteral("N10"), QStringLiteral("CSOSN"), 3, 3, 1, CSOSNIcmsToStr(icms.CSOSN),
                QStringLiteral("Código de Situação da Operação - Simples Nacional"));
        // Only these two groups have a rate. CST 20 gives ICMS00 with Orig, CST and pICMS, and
        // vICMS as well in the full document; CST 41 gives ICMS40 and stops after CST.
        if (grupo == QLatin1String("ICMS00") || grupo == QLatin1String("ICMSSN900")) {
            g.wCampo(tcDe2, QStringLiteral("N08"), QStringLiteral("pICMS"), 3, 5, 1, ComoVariant(icms.pICMS),
                QStringLiteral("Alíquota efetiva do imposto"));
            if (Completo())
                g.wCampo(tcDe2, QStringLiteral("N09"), QStringLiteral("vICMS"), 3, 15, 1, ComoVariant(icms.vICMS),
                    QStringLiteral("Valor do ICMS"));
        }
        // Closed from the same string that opened it, so the two tags cannot drift apart.
        g.wGrupo(QLatin1Char('/') + grupo);
    }
    g.wGrupo(QStringLiteral("/ICMS"));
}

void TCFeW::GerarDetImpostoISSQN(int i)
{
    TGerador& g = Gerador;
    const TISSQN& iss = CFe->Det.Items(i).Imposto.ISSQN;
    // A service with none of the four values above zero gets no group. As GerarDetImposto has
    // already passed over ICMS by then, such an item carries neither.
    if (!MaiorQueZero(iss.vDeducISSQN) && !MaiorQueZero(iss.vBC) && !MaiorQueZero(iss.vAliq)
        && !MaiorQueZero(iss.vISSQN))
        return;
    g.wGrupo(QStringLiteral("ISSQN"), QStringLiteral("U01"));
    g.wCampo(tcDe2, QStringLiteral("U02"), QStringLiteral("vDeducISSQN"), 3, 15, 1, ComoVariant(iss.vDeducISSQN),
        QStringLiteral("Valor das deduções para ISSQN"));
    // The base and the tax are written in the full document only; the deduction and the rate stand
    // in both forms.
    if (Completo())
        g.wCampo(tcDe2, QStringLiteral("U03"), QStringLiteral("vBC"), 3, 15, 1, ComoVariant(iss.vBC),
            QStringLiteral("Valor da base de cálculo do ISSQN"));
    g.wCampo(tcDe2, QStringLiteral("U04"), QStringLiteral("vAliq"), 5, 5, 1, ComoVariant(iss.vAliq),
        QStringLiteral("Alíquota do ISSQN"));
    if (Completo())
        g.wCampo(tcDe2, QStringLiteral("U05"), QStringLiteral("vISSQN"), 3, 15, 1, ComoVariant(iss.vISSQN),
            QStringLiteral("Valor do ISSQN"));
    g.wCampo(tcInt, QStringLiteral("U06"), QStringLiteral("cMunFG"), 7, 7, 0, iss.cMunFG,
        QStringLiteral("Código do Município FG"));
    if (!ValidarMunicipio(iss.cMunFG))
        g.wAlerta(QStringLiteral("U06"), QStringLiteral("cMunFG"), QStringLiteral("Código do Município FG"),
            kConteudoInvalido);
    g.wCampo(tcStr, QStringLiteral("U07"), QStringLiteral("cListServ"), 5, 5, 0, iss.cListServ,
        QStringLiteral("Lista Prestação de Serviços"));
    // Checked only when the option is on and a text is present. The tag is already written, so a
    // refusal adds an alert and nothing more.
    if (Opcoes.ValidarListaServicos && !iss.cListServ.isEmpty()) {
        bool ok = false;
        int n = iss.cListServ.trimmed().toInt(&ok);
        if (!ok)
            n = 0;
        if (!ValidarCListServ(n))
            g.wAlerta(QStringLiteral("U07"), QStringLiteral("cListServ"), QStringLiteral("Lista Prestação de Serviços"),
                kConteudoInvalido);
    }
    g.wCampo(tcStr, QStringLiteral("U08"), QStringLiteral("cServTribMun"), 20, 20, 0, iss.cServTribMun,
        QStringLiteral("Código do serviço prestado dentro do município"));
    // Above zero whenever GerarDetImposto calls this method, since that is its condition for
    // choosing ISSQN.
    g.wCampo(tcInt, QStringLiteral("U09"), QStringLiteral("cNatOp"), 2, 2, 1, iss.cNatOp,
        QStringLiteral("Natureza da operação de ISSQN"));
    g.wCampo(tcStr, QStringLiteral("U10"), QStringLiteral("indIncFisc"), 1, 1, 1, indIncentivoToStr(iss.indIncFisc),
        QStringLiteral("Indicador de incentivo fiscal do ISSQN"));
    g.wGrupo(QStringLiteral("/ISSQN"));
}

void TCFeW::GerarDetImpostoPIS(int i)
{
    const TPIS& p = CFe->Det.Items(i).Imposto.PIS;
    // The braces fill TValoresPisCofins by position: code, base, rate, value, quantity, value per
    // unit. Five of the six are Currency, so a swapped pair would compile and put amounts under
    // the wrong tags.
    EscreverPisCofins(Gerador, kFamiliaPIS, CFe->Emit.cRegTrib,
        { CSTPISToStr(p.CST), p.vBC, p.pPIS, p.vPIS, p.qBCProd, p.vAliqProd }, Completo());
}

void TCFeW::GerarDetImpostoPISST(int i)
{
    const TPISST& st = CFe->Det.Items(i).Imposto.PISST;
    // The ST group has no code, so an empty string holds the first place and no regime is passed.
    // The other values keep the same positions as above.
    EscreverPisCofinsST(
        Gerador, kFamiliaPIS, { QString(), st.vBc, st.pPis, st.vPIS, st.qBCProd, st.vAliqProd }, Completo());
}

void TCFeW::GerarDetImpostoCOFINS(int i)
{
    const TCOFINS& c = CFe->Det.Items(i).Imposto.COFINS;
    // Same positions as for PIS; only the family's table and the field names change.
    EscreverPisCofins(Gerador, kFamiliaCOFINS, CFe->Emit.cRegTrib,
        { CSTCOFINSToStr(c.CST), c.vBC, c.pCOFINS, c.vCOFINS, c.qBCProd, c.vAliqProd }, Completo());
}

void TCFeW::GerarDetImpostoCOFINSST(int i)
{
    const TCOFINSST& st = CFe->Det.Items(i).Imposto.COFINSST;
    EscreverPisCofinsST(
        Gerador, kFamiliaCOFINS, { QString(), st.vBC, st.pCOFINS, st.vCOFINS, st.qBCProd, st.vAliqProd }, Completo());
}

void TCFeW::GerarTotal()
{
    TGerador& g = Gerador;
    const TTotal& t = CFe->Total;
    g.wGrupo(QStringLiteral("total"), QStringLiteral("W01"));
    // The parts follow the layout's numbering, W02 to W22, so the tags of the full document
    // alternate with those of both forms instead of standing together.
    if (Completo())
        GerarTotalICMSTot();
    if (Completo())
        g.wCampo(tcDe2, QStringLiteral("W11"), QStringLiteral("vCFe"), 3, 15, 1, ComoVariant(t.vCFe),
            QStringLiteral("Valor Total do CF-e"));
    if (Completo())
        GerarTotalISSQNtot();
    // Written in both forms, as is vCFeLei12741 below; the application's part carries no other
    // totals.
    GerarTotalDescAcrEntr();
    g.wCampo(tcDe2, QStringLiteral("W22"), QStringLiteral("vCFeLei12741"), 3, 15, 1, ComoVariant(t.vCFeLei12741),
        QStringLiteral("Valor aproximado dos tributos do CF-e"));
    g.wGrupo(QStringLiteral("/total"));
}

void TCFeW::GerarTotalICMSTot()
{
    TGerador& g = Gerador;
    const TICMSTot& t = CFe->Total.ICMSTot;
    // One total above zero brings in the whole group, with the other totals passed on as zero. If
    // none is, the tag does not appear and LerTotal leaves its old values alone.
    if (!MaiorQueZero(t.vICMS) && !MaiorQueZero(t.vProd) && !MaiorQueZero(t.vDesc) && !MaiorQueZero(t.vPIS)
        && !MaiorQueZero(t.vCOFINS) && !MaiorQueZero(t.vPISST) && !MaiorQueZero(t.vCOFINSST) && !MaiorQueZero(t.vOutro))
        return;
    g.wGrupo(QStringLiteral("ICMSTot"), QStringLiteral("W02"));
    g.wCampo(tcDe2, QStringLiteral("W03"), QStringLiteral("vICMS"), 3, 15, 1, ComoVariant(t.vICMS),
        QStringLiteral("Valor total do ICMS"));
    g.wCampo(tcDe2, QStringLiteral("W04"), QStringLiteral("vProd"), 3, 15, 1, ComoVariant(t.vProd),
        QStringLiteral("Valor total dos produtos e serviços"));
    g.wCampo(tcDe2, QStringLiteral("W05"), QStringLiteral("vDesc"), 3, 15, 1, ComoVariant(t.vDesc),
        QStringLiteral("Valor total dos descontos"));
    g.wCampo(tcDe2, QStringLiteral("W06"), QStringLiteral("vPIS"), 3, 15, 1, ComoVariant(t.vPIS),
        QStringLiteral("Valor total do PIS"));
    g.wCampo(tcDe2, QStringLiteral("W07"), QStringLiteral("vCOFINS"), 3, 15, 1, ComoVariant(t.vCOFINS),
        QStringLiteral("Valor total da COFINS"));
    g.wCampo(tcDe2, QStringLiteral("W08"), QStringLiteral("vPISST"), 3, 15, 1, ComoVariant(t.vPISST),
        QStringLiteral("Valor total do PIS ST"));
    g.wCampo(tcDe2, QStringLiteral("W09"), QStringLiteral("vCOFINSST"), 3, 15, 1, ComoVariant(t.vCOFINSST),
        QStringLiteral("Valor total da COFINS ST"));
    g.wCampo(tcDe2, QStringLiteral("W10"), QStringLiteral("vOutro"), 3, 15, 1, ComoVariant(t.vOutro),
        QStringLiteral("Valor total de outras despesas"));
    g.wGrupo(QStringLiteral("/ICMSTot"));
}

void TCFeW::GerarTotalISSQNtot()
{
    TGerador& g = Gerador;
    const TISSQNtot& t = CFe->Total.ISSQNtot;
    // Same rule as ICMSTot. Several tag names are the same in both groups, so it is the enclosing
    // group that tells the taxes on services from those on goods.
    if (!MaiorQueZero(t.vBC) && !MaiorQueZero(t.vISS) && !MaiorQueZero(t.vPIS) && !MaiorQueZero(t.vCOFINS)
        && !MaiorQueZero(t.vPISST) && !MaiorQueZero(t.vCOFINSST))
        return;
    g.wGrupo(QStringLiteral("ISSQNtot"), QStringLiteral("W12"));
    g.wCampo(tcDe2, QStringLiteral("W13"), QStringLiteral("vBC"), 3, 15, 1, ComoVariant(t.vBC),
        QStringLiteral("Base de cálculo do ISSQN"));
    g.wCampo(tcDe2, QStringLiteral("W14"), QStringLiteral("vISS"), 3, 15, 1, ComoVariant(t.vISS),
        QStringLiteral("Valor total do ISSQN"));
    g.wCampo(tcDe2, QStringLiteral("W15"), QStringLiteral("vPIS"), 3, 15, 1, ComoVariant(t.vPIS),
        QStringLiteral("Valor total do PIS sobre serviços"));
    g.wCampo(tcDe2, QStringLiteral("W16"), QStringLiteral("vCOFINS"), 3, 15, 1, ComoVariant(t.vCOFINS),
        QStringLiteral("Valor total da COFINS sobre serviços"));
    g.wCampo(tcDe2, QStringLiteral("W17"), QStringLiteral("vPISST"), 3, 15, 1, ComoVariant(t.vPISST),
        QStringLiteral("Valor total do PIS ST sobre serviços"));
    g.wCampo(tcDe2, QStringLiteral("W18"), QStringLiteral("vCOFINSST"), 3, 15, 1, ComoVariant(t.vCOFINSST),
        QStringLiteral("Valor total da COFINS ST sobre serviços"));
    g.wGrupo(QStringLiteral("/ISSQNtot"));
}

void TCFeW::GerarTotalDescAcrEntr()
{
    TGerador& g = Gerador;
    const TDescAcrEntr& t = CFe->Total.DescAcrEntr;
    // Left out when the subtotal has neither a discount nor a surcharge.
    if (!MaiorQueZero(t.vDescSubtot) && !MaiorQueZero(t.vAcresSubtot))
        return;
    g.wGrupo(QStringLiteral("DescAcrEntr"), QStringLiteral("W19"));
    g.wCampo(tcDe2, QStringLiteral("W20"), QStringLiteral("vDescSubtot"), 3, 15, 0, ComoVariant(t.vDescSubtot),
        QStringLiteral("Valor de desconto sobre subtotal"));
    g.wCampo(tcDe2, QStringLiteral("W21"), QStringLiteral("vAcresSubtot"), 3, 15, 0, ComoVariant(t.vAcresSubtot),
        QStringLiteral("Valor de acréscimo sobre subtotal"));
    g.wGrupo(QStringLiteral("/DescAcrEntr"));
}

void TCFeW::GerarPagto()
{
    TGerador& g = Gerador;
    const TMPCollection& mp = CFe->Pagto;
    // Tested against the count before anything is written; all the payments still go out, so with
    // 11 of them the document holds 11 and one alert.
    if (mp.Count() > 10)
        g.wAlerta(QStringLiteral("WA02"), QStringLiteral("MP"),
            QStringLiteral("Grupo de informações sobre Pagamento do CFe"), kMaximo10);
    g.wGrupo(QStringLiteral("pgto"), QStringLiteral("WA01"));
    // Each payment gets its own MP group inside pgto. With no payments, pgto is still written.
    for (int i = 0; i < mp.Count(); ++i) {
        const TMPCollectionItem& p = mp.Items(i);
        g.wGrupo(QStringLiteral("MP"), QStringLiteral("WA02"));
        g.wCampo(tcStr, QStringLiteral("WA03"), QStringLiteral("cMP"), 2, 2, 0, CodigoMPToStr(p.cMP),
            QStringLiteral("Código do meio de pagamento"));
        g.wCampo(tcDe2, QStringLiteral("WA04"), QStringLiteral("vMP"), 3, 15, 1, ComoVariant(p.vMP),
            QStringLiteral("Valor do meio de pagamento"));
        g.wCampo(tcInt, QStringLiteral("WA05"), QStringLiteral("cAdmC"), 3, 3, 0, p.cAdmC,
            QStringLiteral("Credenciadora de cartão"));
        g.wGrupo(QStringLiteral("/MP"));
    }
    // The change belongs to pgto itself and follows the payments; it appears in the full document
    // only.
    if (Completo())
        g.wCampo(tcDe2, QStringLiteral("WA06"), QStringLiteral("vTroco"), 3, 15, 1, ComoVariant(mp.vTroco),
            QStringLiteral("Valor do troco"));
    g.wGrupo(QStringLiteral("/pgto"));
}

void TCFeW::GerarInfAdic()
{
    TGerador& g = Gerador;
    const TInfAdic& a = CFe->InfAdic;
    // Nothing is written when the text is blank and there are no obsFisco entries.
    if (a.infCpl.trimmed().isEmpty() && a.obsFisco.Count() == 0)
        return;
    g.wGrupo(QStringLiteral("infAdic"), QStringLiteral("Z01"));
    {
        // The taxpayer's text keeps its runs of blanks.
        TRetirarEspacosDesligado semColapso(g);
        // The inner block ends right after this field, so the option is back to its former value
        // before obsFisco is written.
        g.wCampo(tcStr, QStringLiteral("Z02"), QStringLiteral("infCpl"), 1, 5000, 0, a.infCpl,
            QStringLiteral("Informações complementares de interesse do contribuinte"));
    }
    // The fiscal notes appear in the full document only, inside infAdic, where LerInfAdic looks
    // for them.
    if (Completo())
        GerarInfAdicObsFisco();
    g.wGrupo(QStringLiteral("/infAdic"));
}

void TCFeW::GerarInfAdicObsFisco()
{
    // Passes on whether the input data layout is 0.08 or later, which decides the field codes used
    // for the notes.
    EscreverObsFisco(Gerador, CFe->InfAdic.obsFisco, VersaoAoMenos(CFe->infCFe.versaoDadosEnt, 0.08));
}

void EscreverObsFiscoItem(TGerador& g, bool v08, const QString& xCampo, const QString& xTexto)
{
    // The two layouts differ here only in the field codes, ZA02 and ZA03 against Z04 and Z05; the
    // tags written are the same.
    const QString idGrupo = v08 ? QStringLiteral("ZA02") : QStringLiteral("Z04");
    const QString dCampo = QStringLiteral("Identificação do Campo");
    // Trimmed once, so the attribute written and the two checks below see the same text; a name of
    // blanks counts as empty.
    const QString campo = xCampo.trimmed();
    g.wGrupo(QStringLiteral("obsFisco") + AtributoXML(QStringLiteral("xCampo"), campo), idGrupo);
    // An attribute does not pass through wCampo with its size limits, so length and presence are
    // checked by hand. A name of 21 characters is written whole and raises the alert.
    if (campo.size() > 20)
        g.wAlerta(idGrupo, QStringLiteral("xCampo"), dCampo, QStringLiteral("Tamanho maior que o máximo permitido"));
    if (campo.isEmpty())
        g.wAlerta(idGrupo, QStringLiteral("xCampo"), dCampo, QStringLiteral("Nenhum valor informado"));
    g.wCampo(tcStr, v08 ? QStringLiteral("ZA03") : QStringLiteral("Z05"), QStringLiteral("xTexto"), 1, 60, 1, xTexto,
        QStringLiteral("Conteúdo do Campo"));
    g.wGrupo(QStringLiteral("/obsFisco"));
}

} // namespace dfeCFe
