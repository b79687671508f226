/*
 * Builds the signed XML of a simulated SAT sale and of its cancellation. Both entry points read
 * the request with libxml, check it step by step, work out the amounts, then write a new document
 * as text, which gets a key, a QR Code signature and an XML signature. A failed check throws
 * Recusa, which the entry point catches and turns into a code and a reason in the Emitida it
 * returns. Amounts travel as integers scaled by 10000 and become two-decimal text when written.
 * Node pointers lead into the parsed tree, so that tree must outlive their use.
 */
#include "satsim_venda.h"

#include "platform/sys/Rateio.h"

#include <cstring>
#include <libxml/parser.h>
#include <random>
#include <stdexcept>

namespace satsim {

namespace {

// A refusal of the content: the reason goes into the answer's message.
struct Recusa : std::runtime_error {
    // Number handed back beside the reason; the throwing check picks it, for example 4 for a link
    // mismatch or 7 for an expired cancellation.
    int code;
    Recusa(int c, const std::string& why)
        : std::runtime_error(why)
        , code(c)
    {
    }
};

// Since it does not return, callers may use a value right after a failed test without an else
// branch. Code 10 is the general refusal of a sale's content; the cancellation passes 2 for most
// of its own refusals.
[[noreturn]] void Recusar(const std::string& why, int code = 10)
{
    throw Recusa(code, why);
}

// Frees the parsed tree on leaving the scope, including when a refusal unwinds the stack. Keep one
// owner per tree: a copied Doc would free the same tree twice.
struct Doc {
    xmlDocPtr doc = nullptr;
    ~Doc()
    {
        if (doc)
            xmlFreeDoc(doc);
    }
};

// The returned node is not null, because a missing group throws; callers go on to read it without
// a test.
xmlNodePtr Exige(xmlNodePtr parent, const char* name, const std::string& where)
{
    xmlNodePtr n = Child(parent, name);
    if (!n)
        Recusar("grupo <" + std::string(name) + "> ausente em " + where);
    return n;
}

// Emptiness is judged on the trimmed text, but the text comes back as it was sent. Callers that
// compare or store the value trim it themselves.
std::string ExigeTexto(xmlNodePtr parent, const char* name, const std::string& where)
{
    bool present = false;
    std::string v = ChildText(parent, name, &present);
    if (!present || Trim(v).empty())
        Recusar("campo <" + std::string(name) + "> ausente ou vazio em " + where);
    return v;
}

// Reads a decimal as an integer scaled by 10000, so 12.34 becomes 123400. An absent optional field
// gives 0, and present tells it apart from a zero that was sent. A field that is there but cannot
// be parsed is refused even when it is optional.
int64_t Valor(xmlNodePtr parent, const char* name, int maxDecimals, const std::string& where, bool required,
    bool* present = nullptr)
{
    bool has = false;
    const std::string t = ChildText(parent, name, &has);
    if (present)
        *present = has;
    if (!has) {
        if (required)
            Recusar("campo <" + std::string(name) + "> ausente em " + where);
        return 0;
    }
    int64_t v = 0;
    if (!ParseDec(t, maxDecimals, v))
        Recusar("valor inválido em <" + std::string(name) + "> de " + where + ": \"" + t + "\"");
    return v;
}

// Both length limits are inclusive; passing the same number twice demands an exact length.
void ExigeDigitos(const std::string& v, size_t minLen, size_t maxLen, const std::string& what)
{
    if (!AllDigits(v) || v.size() < minLen || v.size() > maxLen)
        Recusar(what + " inválido: \"" + v + "\"");
}

// The random part of a key.
int NovoCNF(const std::string& fixo)
{
    // A fixed number makes the key repeatable. The limit of six digits keeps it within its place
    // in the key and keeps stoi in range.
    if (AllDigits(fixo) && fixo.size() <= 6)
        return std::stoi(fixo);
    // Static, so the generator is seeded once and later calls continue its sequence. The remainder
    // is 0 to 999998, and adding 1 gives 1 to 999999, which fits six digits and leaves zero out.
    static std::mt19937 rng(std::random_device {}());
    return int(rng() % 999999) + 1;
}

// Head and tail surround the Id that the Reference points to. DigestValue and SignatureValue stay
// empty here because SignInfCFe fills them in later.
const char* kSigTemplateHead = "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                               "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                               "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
                               "<Reference URI=\"#";
const char* kSigTemplateTail = "\"><Transforms>"
                               "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
                               "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                               "</Transforms>"
                               "<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
                               "<DigestValue></DigestValue></Reference></SignedInfo>"
                               "<SignatureValue></SignatureValue><KeyInfo><X509Data><X509Certificate>";

// The id must equal the Id attribute of infCFe, prefix included, since the Reference URI becomes #
// plus this text and has to resolve to that element.
std::string SignatureTemplate(const std::string& id)
{
    return std::string(kSigTemplateHead) + id + kSigTemplateTail + CertificateBase64()
        + "</X509Certificate></X509Data></KeyInfo></Signature>";
}

// Signs the five texts joined in this order with no separator, so a checker must join them the
// same way. The key goes in without its CFe prefix, and an unidentified buyer adds an empty
// string. Returns the signature in Base64.
std::string QrSignature(const std::string& chave, const std::string& stamp, const std::string& vCFe,
    const std::string& CNPJCPF, const std::string& signAC)
{
    std::string sig;
    if (!SignSha256(chave + stamp + vCFe + CNPJCPF + signAC, sig))
        Recusar("falha ao assinar o QR Code", 99);
    return Base64Encode(sig);
}

// Last step of both documents: the signed text goes into r.xml. A failure becomes refusal 99, so
// the caller does not reach the line that sets ok.
void Assinar(Emitida& r, const std::string& unsignedXml)
{
    std::string err;
    if (!SignInfCFe(unsignedXml, r.xml, err))
        Recusar(err, 99);
}

// One item as the device completes it.
struct Item {
    // Borrowed pointers into the request's tree, which the Doc in EmitirCFe owns.
    xmlNodePtr det = nullptr, prod = nullptr, imposto = nullptr;
    // Amounts are scaled by 10000. vRatDesc and vRatAcr are the item's shares of the subtotal
    // discount and surcharge; they stay apart from vItem and enter only the base used for ICMS and
    // ISSQN.
    int64_t vProd = 0, vDesc = 0, vOutro = 0, vItem = 0, vRatDesc = 0, vRatAcr = 0;
    bool servico = false;
    std::string icmsGrupo;
    // The single group inside ICMS; null for a service, which carries ISSQN instead.
    xmlNodePtr icmsInner = nullptr;
    int64_t vICMS = 0, vPIS = 0, vCOFINS = 0, vPISST = 0, vCOFINSST = 0, vBCISS = 0, vISSQN = 0;
};

// Tax of a base at a percentage written with two decimals (7.00 = 7 %).
int64_t Percentual(int64_t base, int64_t aliq)
{
    // Two factors with four decimals give eight, and dividing by 100 turns the percentage into a
    // fraction. For 100.00 at 7.00: 1000000 x 70000 / 100 = 700000000, which at eight decimals is
    // 7.00. The wide type keeps the product from overflowing.
    return RoundCents(__int128(base) * aliq / 100, 8);
}

// PIS/COFINS-like group: percentage (rate as a fraction, 0.0165) or quantity form.
int64_t ValorPisCofins(xmlNodePtr g, const char* rateTag, const std::string& where)
{
    // The base comes from the group as sent, not from the item's value after the shared discount.
    // With vBC 100.00 and rate 0.0165 the product 1000000 x 165 stands for 1.65 at eight decimals.
    // Sending vBC together with qBCProd is refused, as it would leave the form in doubt; sending
    // neither gives zero.
    bool hasBC = false, hasQ = false;
    const int64_t vBC = Valor(g, "vBC", 2, where, false, &hasBC);
    const int64_t rate = Valor(g, rateTag, 4, where, false);
    const int64_t q = Valor(g, "qBCProd", 4, where, false, &hasQ);
    const int64_t aliq = Valor(g, "vAliqProd", 4, where, false);
    if (hasBC && hasQ)
        Recusar("base percentual e base por quantidade informadas juntas em " + where);
    if (hasQ)
        return RoundCents(__int128(q) * aliq, 8);
    return RoundCents(__int128(vBC) * rate, 8);
}

// Rewrites a tax group so that the computed amount replaces a sent one: the children are copied
// except valueTag, which is then added at the end. With writeValue false a sent amount is dropped
// and nothing takes its place.
void CopiaGrupoComValor(std::string& o, xmlNodePtr g, const char* valueTag, int64_t value, bool writeValue)
{
    o += '<';
    o += reinterpret_cast<const char*>(g->name);
    o += '>';
    for (xmlNodePtr c : Children(g))
        if (std::strcmp(reinterpret_cast<const char*>(c->name), valueTag) != 0)
            CopyElement(o, c);
    if (writeValue)
        El(o, valueTag, Fmt2(value));
    o += "</";
    o += reinterpret_cast<const char*>(g->name);
    o += '>';
}

// Exact, case-sensitive match of an element name against a short list.
bool Um(const char* name, std::initializer_list<const char*> set)
{
    for (const char* s : set)
        if (std::strcmp(name, s) == 0)
            return true;
    return false;
}

// Lets a request state an amount the device works out itself, provided both agree to the cent. An
// absent field passes; one that differs by 0.01 is refused, with both figures in the message.
void ConfereCalculado(
    xmlNodePtr parent, const char* tag, int64_t computed, const std::string& where, const std::string& rule)
{
    bool has = false;
    const int64_t sent = Valor(parent, tag, 2, where, false, &has);
    if (has && sent != computed)
        Recusar("<" + std::string(tag) + "> de " + where + " informado " + Fmt2(sent) + " difere de " + rule + " = "
            + Fmt2(computed));
}

} // namespace

// Check digit by modulus 11: weights 2 to 9 run from the rightmost digit and start again at 2. For
// "123" the sum is 3x2 + 2x3 + 1x4 = 16, the remainder is 5 and the digit is 6. Remainders 0 and 1
// give 0, since 11 minus them would need two characters. The input must hold digits alone.
int DigitoMod11(const std::string& digits)
{
    int weight = 2, sum = 0;
    for (size_t i = digits.size(); i-- > 0;) {
        sum += (digits[i] - '0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
}

// Joins 43 digits and appends their check digit: state 2, year and month 4, CNPJ 14, model 2,
// serial 9, document number 6, random part 6. The padding matters because other code finds fields
// by position, such as the check digit at index 43.
std::string ChaveCFe(
    const std::string& cUF, int64_t moment, const std::string& CNPJ, const std::string& nserieSAT, int nCFe, int cNF)
{
    // From AAAAMMDD, substr(2, 4) takes AAMM: 20240315 gives 2403.
    const std::string d = DateText(moment);
    std::string k = PadLeft(cUF, 2) + d.substr(2, 4) + PadLeft(CNPJ, 14) + "59" + PadLeft(nserieSAT, 9)
        + PadLeft(std::to_string(nCFe), 6) + PadLeft(std::to_string(cNF), 6);
    return k + char('0' + DigitoMod11(k));
}

// Issues a sale in a fixed order: checks of the header, the link and the items, then total, shared
// discount, payments and taxes, and last the key, the text and the signature. Nothing is written
// before the checks pass. Refusals come back with ok false, a code and a reason; exceptions of
// other types go through to the caller.
Emitida EmitirCFe(const std::string& dados, const Emissor& em, int nCFe, int64_t moment)
{
    Emitida r;
    try {
        // Declared ahead of the items so that the tree outlives the node pointers they hold.
        Doc d;
        std::string err;
        d.doc = ParseXml(dados, err);
        if (!d.doc)
            Recusar(err);
        xmlNodePtr root = xmlDocGetRootElement(d.doc);
        if (!root || std::strcmp(reinterpret_cast<const char*>(root->name), "CFe") != 0)
            Recusar("elemento raiz deve ser <CFe>");
        xmlNodePtr inf = Exige(root, "infCFe", "CFe");
        bool hasVer = false;
        const std::string versao = Trim(Attr(inf, "versaoDadosEnt", &hasVer));
        if (!hasVer)
            Recusar("atributo versaoDadosEnt ausente em infCFe");
        // The accepted text goes unescaped into the attributes of the issued document, which works
        // because it can be only one of these three literals.
        if (versao != "0.06" && versao != "0.07" && versao != "0.08")
            Recusar("versão dos dados de entrada não suportada: \"" + versao + "\"");

        xmlNodePtr ide = Exige(inf, "ide", "infCFe");
        const std::string ideCNPJ = Trim(ExigeTexto(ide, "CNPJ", "ide"));
        ExigeDigitos(ideCNPJ, 14, 14, "CNPJ da software house");
        const std::string signAC = Trim(ExigeTexto(ide, "signAC", "ide"));
        const std::string numeroCaixa = Trim(ExigeTexto(ide, "numeroCaixa", "ide"));
        ExigeDigitos(numeroCaixa, 1, 3, "numeroCaixa");

        xmlNodePtr emit = Exige(inf, "emit", "infCFe");
        const std::string emitCNPJ = Trim(ExigeTexto(emit, "CNPJ", "emit"));
        ExigeDigitos(emitCNPJ, 14, 14, "CNPJ do emitente");
        const std::string IE = Trim(ExigeTexto(emit, "IE", "emit"));
        ExigeDigitos(IE, 2, 14, "IE do emitente");
        const std::string IM = Trim(ChildText(emit, "IM"));
        const std::string cRegTribISSQN = Trim(ChildText(emit, "cRegTribISSQN"));
        const std::string indRatISSQN = Trim(ExigeTexto(emit, "indRatISSQN", "emit"));
        if (indRatISSQN != "S" && indRatISSQN != "N")
            Recusar("indRatISSQN inválido: \"" + indRatISSQN + "\"");

        // The link: the signature and the two CNPJs it signs must be those associated.
        if (em.signCNPJs.empty())
            Recusar("SAT não vinculado ao AC", 3);
        // signCNPJs is the two 14-digit numbers joined, software house first, so the order of this
        // sum matters. The empty link is tested earlier so that it reports 3 instead of a
        // mismatch.
        if (signAC != em.signAC || ideCNPJ + emitCNPJ != em.signCNPJs)
            Recusar("signAC ou CNPJs não conferem com a vinculação", 4);
        if (emitCNPJ != em.CNPJ)
            Recusar("CNPJ do emitente difere do CNPJ do contribuinte ativado: \"" + emitCNPJ + "\"");

        // The group is required but may identify nobody. A CNPJ takes precedence over a CPF; with
        // neither, CNPJCPF stays empty and enters the QR signature that way.
        xmlNodePtr dest = Exige(inf, "dest", "infCFe");
        std::string CNPJCPF = Trim(ChildText(dest, "CNPJ"));
        if (!CNPJCPF.empty())
            ExigeDigitos(CNPJCPF, 14, 14, "CNPJ do destinatário");
        else if (!(CNPJCPF = Trim(ChildText(dest, "CPF"))).empty())
            ExigeDigitos(CNPJCPF, 11, 11, "CPF do destinatário");
        xmlNodePtr entrega = Child(inf, "entrega");

        // Items.
        std::vector<Item> itens;
        // Completes and checks the items in document order. Shares and taxes have to wait, because
        // they depend on the sum over the whole list.
        for (xmlNodePtr det : Children(inf, "det")) {
            Item it;
            it.det = det;
            const std::string where = "item " + std::to_string(itens.size() + 1);
            const std::string nItem = Trim(Attr(det, "nItem"));
            // Compared as text, so numbering must run 1, 2, 3 without gaps, repeats or leading
            // zeros: "01" is refused for the first item.
            if (nItem != std::to_string(itens.size() + 1))
                Recusar("nItem fora de sequência: \"" + nItem + "\" em " + where);
            it.prod = Exige(det, "prod", where);
            ExigeTexto(it.prod, "cProd", where);
            ExigeTexto(it.prod, "xProd", where);
            const std::string cfop = Trim(ExigeTexto(it.prod, "CFOP", where));
            ExigeDigitos(cfop, 4, 4, "CFOP do " + where);
            ExigeTexto(it.prod, "uCom", where);
            const int64_t qCom = Valor(it.prod, "qCom", 4, where, true);
            if (qCom <= 0)
                Recusar("qCom deve ser maior que zero no " + where);
            const int64_t vUnCom = Valor(it.prod, "vUnCom", 3, where, true);
            const std::string indRegra = Trim(ExigeTexto(it.prod, "indRegra", where));
            if (indRegra != "A" && indRegra != "T")
                Recusar("indRegra inválido no " + where + ": \"" + indRegra + "\"");
            // Four decimals times four give eight. The 128-bit type is needed because large
            // factors pass the 64-bit range: a million units at a million each is 10^20 here.
            const __int128 bruto = __int128(qCom) * vUnCom; // eight decimals
            // T cuts and A rounds half up. For 0.333 x 9.99 = 3.32667, T gives 3.32 and A gives
            // 3.33.
            it.vProd = indRegra == "T" ? CutCents(bruto, 8) : RoundCents(bruto, 8);
            it.vDesc = Valor(it.prod, "vDesc", 2, where, false);
            it.vOutro = Valor(it.prod, "vOutro", 2, where, false);
            // With vProd 10.00, vDesc 12.00 and vOutro 5.00 this gives 3.00, yet the item is still
            // refused below because 12.00 exceeds 10.00.
            it.vItem = it.vProd - it.vDesc + it.vOutro;
            // The discount is measured against the item's gross value: a surcharge on the same item
            // does not make room for it.
            if (it.vDesc > it.vProd || it.vItem < 0)
                Recusar("desconto maior que o valor do " + where);
            ConfereCalculado(it.prod, "vProd", it.vProd, where, "qCom x vUnCom");
            ConfereCalculado(it.prod, "vItem", it.vItem, where, "vProd - vDesc + vOutro");

            it.imposto = Exige(det, "imposto", where);
            // The result is dropped on purpose: the call refuses a malformed number here, since
            // the element is later copied to the output as it stands.
            Valor(it.imposto, "vItem12741", 2, where, false);
            xmlNodePtr icms = Child(it.imposto, "ICMS");
            xmlNodePtr issqn = Child(it.imposto, "ISSQN");
            // Equal results mean both groups are there or both are missing; either case is
            // refused. From here on, an item without icmsInner is a service with an ISSQN group.
            if ((icms != nullptr) == (issqn != nullptr))
                Recusar("informe ICMS ou ISSQN (um dos dois) no " + where);
            it.servico = issqn != nullptr;
            if (icms) {
                std::vector<xmlNodePtr> inner = Children(icms);
                if (inner.size() != 1
                    || !Um(reinterpret_cast<const char*>(inner[0]->name),
                        { "ICMS00", "ICMS40", "ICMSSN102", "ICMSSN900" }))
                    Recusar("grupo de ICMS inválido no " + where);
                it.icmsInner = inner[0];
                it.icmsGrupo = reinterpret_cast<const char*>(inner[0]->name);
                ExigeTexto(it.icmsInner, "Orig", where);
            }
            // Exactly one inner group is demanded here and for COFINS, because the tax and output
            // steps take element 0 without testing again.
            if (!Child(it.imposto, "PIS") || Children(Child(it.imposto, "PIS")).size() != 1)
                Recusar("grupo PIS ausente ou inválido no " + where);
            if (!Child(it.imposto, "COFINS") || Children(Child(it.imposto, "COFINS")).size() != 1)
                Recusar("grupo COFINS ausente ou inválido no " + where);
            itens.push_back(it);
        }
        if (itens.empty())
            Recusar("nenhum item (det) informado");
        if (itens.size() > 500)
            Recusar("mais de 500 itens");

        xmlNodePtr total = Exige(inf, "total", "infCFe");
        xmlNodePtr descAcr = Child(total, "DescAcrEntr");
        const int64_t vDescSubtot = Valor(descAcr, "vDescSubtot", 2, "DescAcrEntr", false);
        const int64_t vAcresSubtot = Valor(descAcr, "vAcresSubtot", 2, "DescAcrEntr", false);
        // A zero counts as not informed, so sending one amount with the other at 0.00 is accepted.
        // After this test at most one of them is above zero, which the sharing below relies on to
        // choose its direction.
        if (vDescSubtot > 0 && vAcresSubtot > 0)
            Recusar("vDescSubtot e vAcresSubtot informados juntos");
        const int64_t vCFeLei12741 = Valor(total, "vCFeLei12741", 2, "total", false);

        int64_t somaItens = 0;
        for (const Item& it : itens)
            somaItens += it.vItem;
        // Total from the items' own net values. The shares worked out below add up to the same
        // subtotal amount, so they do not change it.
        const int64_t vCFe = somaItens - vDescSubtot + vAcresSubtot;
        if (vCFe < 0)
            Recusar("desconto sobre o subtotal maior que a soma dos itens");
        ConfereCalculado(total, "vCFe", vCFe, "total", "soma de vItem - vDescSubtot + vAcresSubtot");

        // The subtotal discount or surcharge shared among the items in proportion to their value
        // after their own discount or surcharge (vItem), in cents, by the largest remainder
        // (rateio::Rateia): the shares add up to the subtotal's exactly, none below zero, and no
        // item takes more of the discount than it is worth after its own (vItem).
        // Services take part in a discount only when indRatISSQN is S; a surcharge goes over every
        // item.
        const int64_t rateio = vDescSubtot > 0 ? vDescSubtot : vAcresSubtot;
        if (rateio > 0) {
            std::vector<Item*> elegiveis;
            for (Item& it : itens)
                if (!it.servico || indRatISSQN == "S" || vDescSubtot == 0)
                    elegiveis.push_back(&it);
            // When the sale holds nothing but services and indRatISSQN is N, no item qualifies for
            // the discount; it is then spread over the whole list instead of being left
            // unassigned.
            if (elegiveis.empty())
                for (Item& it : itens)
                    elegiveis.push_back(&it);
            // Weights and ceilings are in cents, hence the division by 100, which is exact because
            // item values are whole cents. The ceilings stay empty for a surcharge, which has no
            // upper limit per item.
            std::vector<int64_t> pesos, tetos;
            for (const Item* it : elegiveis) {
                pesos.push_back(it->vItem / 100);
                if (vDescSubtot > 0)
                    tetos.push_back(it->vItem / 100);
            }
            // A discount of 1.00 over items of 20.00 and 10.00 splits as 66.67 and 33.33 cents, so
            // the shares are 67 and 33. No result is possible when the sharing items are worth too
            // little: goods of 5.00 beside services of 20.00 under N cannot take a discount of
            // 8.00, though the total stays positive.
            const auto partes = rateio::Rateia(rateio / 100, pesos, tetos);
            if (!partes)
                Recusar(vDescSubtot > 0 ? "desconto sobre o subtotal (" + Fmt2(vDescSubtot)
                            + ") maior que o valor dos itens que o dividem"
                                        : "acréscimo sobre o subtotal sem itens de valor para o rateio");
            // Parts come back in the order of elegiveis, so the index links a share to its item.
            // Multiplying by 100 returns from cents to the scale of 10000.
            for (size_t i = 0; i < elegiveis.size(); ++i)
                (vDescSubtot > 0 ? elegiveis[i]->vRatDesc : elegiveis[i]->vRatAcr) = (*partes)[i] * 100;
        }

        // Payments.
        xmlNodePtr pgto = Exige(inf, "pgto", "infCFe");
        // At least one payment above zero is required even when the total is 0.00; the whole
        // payment is then change.
        std::vector<xmlNodePtr> mps = Children(pgto, "MP");
        if (mps.empty())
            Recusar("nenhum meio de pagamento (MP) informado");
        if (mps.size() > 10)
            Recusar("mais de 10 meios de pagamento");
        int64_t somaMP = 0;
        for (size_t i = 0; i < mps.size(); ++i) {
            const std::string where = "MP " + std::to_string(i + 1);
            const std::string cMP = Trim(ExigeTexto(mps[i], "cMP", where));
            ExigeDigitos(cMP, 2, 2, "cMP do " + where);
            const int64_t vMP = Valor(mps[i], "vMP", 2, where, true);
            if (vMP <= 0)
                Recusar("vMP deve ser maior que zero no " + where);
            somaMP += vMP;
        }
        // Refusing a shortfall here keeps the change worked out below from going negative.
        if (somaMP < vCFe)
            Recusar("soma dos pagamentos (" + Fmt2(somaMP) + ") menor que o total do CF-e (" + Fmt2(vCFe) + ")");
        const int64_t vTroco = somaMP - vCFe;
        ConfereCalculado(pgto, "vTroco", vTroco, "pgto", "soma de vMP - vCFe");
        xmlNodePtr infAdic = Child(inf, "infAdic");

        // Taxes of each item, on its value after the shared discount or surcharge.
        int64_t tICMS = 0, tProd = 0, tDesc = 0, tPIS = 0, tCOFINS = 0, tPISST = 0, tCOFINSST = 0, tOutro = 0;
        int64_t sBC = 0, sISS = 0, sPIS = 0, sCOFINS = 0, sPISST = 0, sCOFINSST = 0;
        bool temServico = false;
        std::string regime = em.cRegTrib;
        // Works out the taxes item by item and adds them to one of two sets of totals. It has to
        // run after the sharing, because base includes the shares.
        for (size_t i = 0; i < itens.size(); ++i) {
            Item& it = itens[i];
            const std::string where = "item " + std::to_string(i + 1);
            const int64_t base = it.vItem - it.vRatDesc + it.vRatAcr;
            // The other accepted ICMS groups carry no amount: vICMS stays zero and the field is
            // left out when the group is written.
            if (it.icmsInner && (it.icmsGrupo == "ICMS00" || it.icmsGrupo == "ICMSSN900"))
                it.vICMS = Percentual(base, Valor(it.icmsInner, "pICMS", 2, where, true));
            // Without a configured regime, the first item with ICMS decides: a group starting with
            // ICMSSN gives 1, another gives 3. A sale of services alone leaves it empty and takes
            // the default 3 after the loop.
            if (regime.empty() && it.icmsInner)
                regime = it.icmsGrupo.rfind("ICMSSN", 0) == 0 ? "1" : "3";
            if (it.servico) {
                xmlNodePtr iss = Child(it.imposto, "ISSQN");
                const int64_t deduc = Valor(iss, "vDeducISSQN", 2, where, false);
                // ISSQN is charged on the value after the shared discount or surcharge, less the
                // deduction. From a base of 100.00 with 20.00 deducted, a rate of 5.00 gives 4.00.
                it.vBCISS = base - deduc;
                it.vISSQN = Percentual(it.vBCISS, Valor(iss, "vAliq", 2, where, true));
            }
            xmlNodePtr pis = Children(Child(it.imposto, "PIS"))[0];
            // Groups outside this list keep a zero amount. The same names are listed again where
            // the groups are written, so change both lists together.
            if (Um(reinterpret_cast<const char*>(pis->name), { "PISAliq", "PISQtde", "PISOutr" }))
                it.vPIS = ValorPisCofins(pis, "pPIS", where);
            if (xmlNodePtr st = Child(it.imposto, "PISST"))
                it.vPISST = ValorPisCofins(st, "pPIS", where);
            xmlNodePtr cof = Children(Child(it.imposto, "COFINS"))[0];
            if (Um(reinterpret_cast<const char*>(cof->name), { "COFINSAliq", "COFINSQtde", "COFINSOutr" }))
                it.vCOFINS = ValorPisCofins(cof, "pCOFINS", where);
            if (xmlNodePtr st = Child(it.imposto, "COFINSST"))
                it.vCOFINSST = ValorPisCofins(st, "pCOFINS", where);
            // Services feed the ISSQNtot sums and goods the ICMSTot sums, so a mixed sale shows
            // its goods alone in vProd. The discounts added here are the items' own, without their
            // share of the subtotal discount.
            if (it.servico) {
                temServico = true;
                sBC += it.vBCISS;
                sISS += it.vISSQN;
                sPIS += it.vPIS;
                sCOFINS += it.vCOFINS;
                sPISST += it.vPISST;
                sCOFINSST += it.vCOFINSST;
            } else {
                tICMS += it.vICMS;
                tProd += it.vProd;
                tDesc += it.vDesc;
                tPIS += it.vPIS;
                tCOFINS += it.vCOFINS;
                tPISST += it.vPISST;
                tCOFINSST += it.vCOFINSST;
                tOutro += it.vOutro;
            }
        }
        if (regime.empty())
            regime = "3";

        // The issued document.
        const int cNF = NovoCNF(em.cNF);
        r.chave = ChaveCFe(em.cUF, moment, emitCNPJ, em.nserieSAT, nCFe, cNF);
        r.stamp = Stamp(moment);
        // The same text goes into the QR signature and the vCFe element, so the signed amount
        // matches the one shown.
        r.vCFe = Fmt2(vCFe);
        r.CNPJCPF = CNPJCPF;
        r.assinaturaQRCODE = QrSignature(r.chave, r.stamp, r.vCFe, CNPJCPF, signAC);
        // The prefix belongs to the Id and to the signature reference, not to the key in r.chave.
        const std::string id = "CFe" + r.chave;

        std::string o;
        o.reserve(dados.size() * 2 + 4096);
        o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe><infCFe Id=\"" + id + "\" versao=\"" + versao
            + "\" versaoDadosEnt=\"" + versao + "\" versaoSB=\"010000\">";
        o += "<ide>";
        El(o, "cUF", PadLeft(em.cUF, 2));
        El(o, "cNF", PadLeft(std::to_string(cNF), 6));
        El(o, "mod", "59");
        El(o, "nserieSAT", PadLeft(em.nserieSAT, 9));
        El(o, "nCFe", PadLeft(std::to_string(nCFe), 6));
        El(o, "dEmi", DateText(moment));
        El(o, "hEmi", TimeText(moment));
        // Index 43 is the last of the key's 44 digits, the check digit.
        El(o, "cDV", r.chave.substr(43));
        El(o, "tpAmb", em.tpAmb);
        El(o, "CNPJ", ideCNPJ);
        El(o, "signAC", signAC);
        El(o, "assinaturaQRCODE", r.assinaturaQRCODE);
        El(o, "numeroCaixa", PadLeft(numeroCaixa, 3));
        o += "</ide><emit>";
        El(o, "CNPJ", emitCNPJ);
        El(o, "xNome", em.xNome);
        if (!em.xFant.empty())
            El(o, "xFant", em.xFant);
        o += "<enderEmit>";
        El(o, "xLgr", em.xLgr);
        El(o, "nro", em.nro);
        if (!em.xCpl.empty())
            El(o, "xCpl", em.xCpl);
        El(o, "xBairro", em.xBairro);
        El(o, "xMun", em.xMun);
        El(o, "CEP", em.CEP);
        o += "</enderEmit>";
        El(o, "IE", IE);
        if (!IM.empty())
            El(o, "IM", IM);
        El(o, "cRegTrib", regime);
        if (!cRegTribISSQN.empty())
            El(o, "cRegTribISSQN", cRegTribISSQN);
        El(o, "indRatISSQN", indRatISSQN);
        o += "</emit>";
        CopyElement(o, dest);
        if (entrega)
            CopyElement(o, entrega);
        for (const Item& it : itens) {
            // nItem can be joined without escaping because it was matched against a plain decimal
            // number.
            o += "<det nItem=\"" + Trim(Attr(it.det, "nItem")) + "\"><prod>";
            // Fixed list and order: a product field that is not named here or below does not reach
            // the issued document.
            for (const char* tag : { "cProd", "cEAN", "xProd", "NCM", "CEST", "CFOP", "uCom", "qCom", "vUnCom" })
                if (xmlNodePtr n = Child(it.prod, tag))
                    CopyElement(o, n);
            // Computed amounts are written in place of sent ones; vProd and vItem are left out of
            // the copied tags so that they do not appear twice.
            El(o, "vProd", Fmt2(it.vProd));
            CopyElement(o, Child(it.prod, "indRegra"));
            for (const char* tag : { "vDesc", "vOutro" })
                if (xmlNodePtr n = Child(it.prod, tag))
                    CopyElement(o, n);
            El(o, "vItem", Fmt2(it.vItem));
            if (it.vRatDesc > 0)
                El(o, "vRatDesc", Fmt2(it.vRatDesc));
            if (it.vRatAcr > 0)
                El(o, "vRatAcr", Fmt2(it.vRatAcr));
            for (xmlNodePtr obs : Children(it.prod, "obsFiscoDet"))
                CopyElement(o, obs);
            o += "</prod><imposto>";
            if (xmlNodePtr n = Child(it.imposto, "vItem12741"))
                CopyElement(o, n);
            if (it.icmsInner) {
                o += "<ICMS>";
                const bool comValor = it.icmsGrupo == "ICMS00" || it.icmsGrupo == "ICMSSN900";
                CopiaGrupoComValor(o, it.icmsInner, "vICMS", it.vICMS, comValor);
                o += "</ICMS>";
            } else {
                xmlNodePtr iss = Child(it.imposto, "ISSQN");
                o += "<ISSQN>";
                // Read again from the request because the item does not keep it; an absent
                // deduction is written as 0.00.
                El(o, "vDeducISSQN", Fmt2(Valor(iss, "vDeducISSQN", 2, "ISSQN", false)));
                El(o, "vBC", Fmt2(it.vBCISS));
                // Present by now, since the tax step refuses a service without vAliq.
                CopyElement(o, Child(iss, "vAliq"));
                El(o, "vISSQN", Fmt2(it.vISSQN));
                for (const char* tag : { "cMunFG", "cListServ", "cServTribMun", "cNatOp", "indIncFisc" })
                    if (xmlNodePtr n = Child(iss, tag))
                        CopyElement(o, n);
                o += "</ISSQN>";
            }
            struct G {
                const char* group;
                const char* value;
                int64_t amount;
            };
            // Two shapes share this table. PIS and COFINS wrap one inner group, and the amount
            // goes inside that inner group; PISST and COFINSST hold their fields directly, are
            // optional and get their amount even when it is zero.
            for (const G& g : { G { "PIS", "vPIS", it.vPIS }, G { "PISST", "vPIS", it.vPISST },
                     G { "COFINS", "vCOFINS", it.vCOFINS }, G { "COFINSST", "vCOFINS", it.vCOFINSST } }) {
                xmlNodePtr grp = Child(it.imposto, g.group);
                if (!grp)
                    continue;
                if (std::strcmp(g.group, "PISST") == 0 || std::strcmp(g.group, "COFINSST") == 0) {
                    CopiaGrupoComValor(o, grp, g.value, g.amount, true);
                } else {
                    xmlNodePtr inner = Children(grp)[0];
                    const bool comValor = Um(reinterpret_cast<const char*>(inner->name),
                        { "PISAliq", "PISQtde", "PISOutr", "COFINSAliq", "COFINSQtde", "COFINSOutr" });
                    o += std::string("<") + g.group + ">";
                    CopiaGrupoComValor(o, inner, g.value, g.amount, comValor);
                    o += std::string("</") + g.group + ">";
                }
            }
            o += "</imposto>";
            if (xmlNodePtr n = Child(it.det, "infAdProd"))
                CopyElement(o, n);
            o += "</det>";
        }
        o += "<total><ICMSTot>";
        for (auto [tag, v] : { std::pair { "vICMS", tICMS }, { "vProd", tProd }, { "vDesc", tDesc }, { "vPIS", tPIS },
                 { "vCOFINS", tCOFINS }, { "vPISST", tPISST }, { "vCOFINSST", tCOFINSST }, { "vOutro", tOutro } })
            El(o, tag, Fmt2(v));
        o += "</ICMSTot>";
        El(o, "vCFe", r.vCFe);
        // Written as soon as one item is a service, even if its sums are zero.
        if (temServico) {
            o += "<ISSQNtot>";
            for (auto [tag, v] : { std::pair { "vBC", sBC }, { "vISS", sISS }, { "vPIS", sPIS }, { "vCOFINS", sCOFINS },
                     { "vPISST", sPISST }, { "vCOFINSST", sCOFINSST } })
                El(o, tag, Fmt2(v));
            o += "</ISSQNtot>";
        }
        // Follows the request's group, not its amounts: a group sent with zeros comes out as an
        // empty DescAcrEntr.
        if (descAcr) {
            o += "<DescAcrEntr>";
            if (vDescSubtot > 0)
                El(o, "vDescSubtot", Fmt2(vDescSubtot));
            if (vAcresSubtot > 0)
                El(o, "vAcresSubtot", Fmt2(vAcresSubtot));
            o += "</DescAcrEntr>";
        }
        El(o, "vCFeLei12741", Fmt2(vCFeLei12741));
        o += "</total><pgto>";
        for (xmlNodePtr mp : mps) {
            o += "<MP>";
            // As with the products, payment fields outside these three are dropped.
            for (const char* tag : { "cMP", "vMP", "cAdmC" })
                if (xmlNodePtr n = Child(mp, tag))
                    CopyElement(o, n);
            o += "</MP>";
        }
        El(o, "vTroco", Fmt2(vTroco));
        o += "</pgto>";
        if (infAdic)
            CopyElement(o, infAdic);
        // The signature is a sibling of infCFe, placed after it. Later changes to the text inside
        // infCFe would no longer match the digest.
        o += "</infCFe>" + SignatureTemplate(id) + "</CFe>";
        Assinar(r, o);
        r.ok = true;
    } catch (const Recusa& e) {
        // If signing the XML is what failed, the key, stamp and total are already filled in, so
        // callers must look at ok before using them.
        r.ok = false;
        r.code = e.code;
        r.reason = e.what();
    }
    return r;
}

// Cancels the sale held in vendaXml. The request must name that sale and repeat its identifying
// fields; the values of the new document then come mostly from the sale's own XML, while key,
// number and moment are new. Refusals come back as in EmitirCFe, with code 2 for mismatches and 7
// for lateness.
Emitida EmitirCancelamento(const std::string& chave, const std::string& dados, const std::string& vendaXml,
    const Emissor& em, int nCFe, int64_t moment)
{
    Emitida r;
    try {
        Doc venda;
        std::string err;
        venda.doc = ParseXml(vendaXml, err);
        if (!venda.doc)
            Recusar("nenhuma venda a cancelar", 2);
        xmlNodePtr vInf = Child(xmlDocGetRootElement(venda.doc), "infCFe");
        // The Id carries the CFe prefix, so both chave and chCanc must include it to match.
        const std::string chaveVenda = Attr(vInf, "Id");
        if (Trim(chave) != chaveVenda)
            Recusar("a chave informada não é a da última venda", 2);

        Doc d;
        d.doc = ParseXml(dados, err);
        if (!d.doc)
            Recusar(err, 2);
        xmlNodePtr root = xmlDocGetRootElement(d.doc);
        if (!root || std::strcmp(reinterpret_cast<const char*>(root->name), "CFeCanc") != 0)
            Recusar("elemento raiz deve ser <CFeCanc>", 2);
        xmlNodePtr inf = Child(root, "infCFe");
        if (!inf)
            Recusar("grupo <infCFe> ausente em CFeCanc", 2);
        if (Trim(Attr(inf, "chCanc")) != chaveVenda)
            Recusar("chCanc difere da chave informada", 2);
        xmlNodePtr ide = Child(inf, "ide");
        xmlNodePtr vIde = Child(vInf, "ide");
        // The request must repeat the sale's software house, link signature and till number; a
        // field that is missing or empty is refused before the comparison.
        for (const char* tag : { "CNPJ", "signAC", "numeroCaixa" }) {
            bool has = false;
            const std::string v = Trim(ChildText(ide, tag, &has));
            if (!has || v.empty())
                Recusar(std::string("campo <") + tag + "> ausente em ide", 2);
            const std::string esperado = Trim(ChildText(vIde, tag));
            // The till number is compared by value because the sale stores it padded: "7" matches
            // "007". Testing digits and length first keeps stoi from throwing on the request's
            // text, and the leading "0" does the same for an empty stored value.
            const bool confere = std::strcmp(tag, "numeroCaixa") == 0
                ? AllDigits(v) && v.size() <= 3 && std::stoi(v) == std::stoi("0" + esperado)
                : v == esperado;
            if (!confere)
                Recusar(std::string("<") + tag + "> difere do da venda", 2);
        }

        // AAAAMMDD followed by hhmmss forms the stamp ParseStamp reads, giving civil seconds
        // comparable with moment.
        const std::string vendaStamp = ChildText(vIde, "dEmi") + ChildText(vIde, "hEmi");
        int64_t vendaMoment = 0;
        if (!ParseStamp(vendaStamp, vendaMoment))
            Recusar("data da venda ilegível", 2);
        // The limit is inclusive: 1800 seconds after the sale still passes, 1801 is refused.
        if (moment - vendaMoment > 30 * 60)
            Recusar("tempo limite de cancelamento excedido", 7);

        xmlNodePtr vEmit = Child(vInf, "emit");
        xmlNodePtr vDest = Child(vInf, "dest");
        std::string CNPJCPF = Trim(ChildText(vDest, "CNPJ"));
        // Remembers which element the buyer's number came from, since the output must use the same
        // tag. It is also true when there is no buyer, but then neither tag is written.
        const bool cpf = CNPJCPF.empty();
        if (cpf)
            CNPJCPF = Trim(ChildText(vDest, "CPF"));
        // Taken as text from the sale, so the cancellation signs and shows exactly the same total
        // without recalculating it.
        const std::string vCFe = Trim(ChildText(Child(vInf, "total"), "vCFe"));
        const std::string signAC = Trim(ChildText(vIde, "signAC"));

        const int cNF = NovoCNF(em.cNF);
        // The cancellation is a document of its own, with its own number, moment and random part,
        // so its key differs from the sale's, which goes into chCanc.
        r.chave = ChaveCFe(em.cUF, moment, em.CNPJ, em.nserieSAT, nCFe, cNF);
        r.stamp = Stamp(moment);
        r.vCFe = vCFe;
        r.CNPJCPF = CNPJCPF;
        r.assinaturaQRCODE = QrSignature(r.chave, r.stamp, vCFe, CNPJCPF, signAC);
        const std::string id = "CFe" + r.chave;

        std::string o = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFeCanc><infCFe Id=\"" + id + "\" versao=\""
            + Attr(vInf, "versao") + "\" chCanc=\"" + chaveVenda + "\">";
        // This pair directly under infCFe is the sale's date and time; the pair inside ide below
        // is that of the cancellation.
        El(o, "dEmi", ChildText(vIde, "dEmi"));
        El(o, "hEmi", ChildText(vIde, "hEmi"));
        o += "<ide>";
        El(o, "cUF", PadLeft(em.cUF, 2));
        El(o, "cNF", PadLeft(std::to_string(cNF), 6));
        El(o, "mod", "59");
        El(o, "nserieSAT", PadLeft(em.nserieSAT, 9));
        El(o, "nCFe", PadLeft(std::to_string(nCFe), 6));
        El(o, "dEmi", DateText(moment));
        El(o, "hEmi", TimeText(moment));
        El(o, "cDV", r.chave.substr(43));
        El(o, "CNPJ", ChildText(vIde, "CNPJ"));
        El(o, "signAC", signAC);
        El(o, "assinaturaQRCODE", r.assinaturaQRCODE);
        El(o, "numeroCaixa", ChildText(vIde, "numeroCaixa"));
        o += "</ide><emit>";
        // Copied from the sale and not from em, so the issuer appears as it was when the sale was
        // issued.
        for (const char* tag : { "CNPJ", "xNome", "xFant", "enderEmit", "IE", "IM" })
            if (xmlNodePtr n = Child(vEmit, tag))
                CopyElement(o, n);
        o += "</emit><dest>";
        // An unidentified buyer leaves dest empty, yet the element itself is still written.
        if (!CNPJCPF.empty())
            El(o, cpf ? "CPF" : "CNPJ", CNPJCPF);
        o += "</dest><total>";
        El(o, "vCFe", vCFe);
        o += "</total></infCFe>" + SignatureTemplate(id) + "</CFeCanc>";
        Assinar(r, o);
        r.ok = true;
    } catch (const Recusa& e) {
        // As in a sale, fields set before a late signing failure stay filled in; ok is what tells
        // whether the result counts.
        r.ok = false;
        r.code = e.code;
        r.reason = e.what();
    }
    return r;
}

} // namespace satsim
