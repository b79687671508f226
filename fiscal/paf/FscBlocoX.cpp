/*
 * Builds two Bloco X documents, the reduction Z and the stock of a period, as XML, signs them when
 * asked and writes them to disk. Both take the same road: SaveToFile calls GerarXML, which clears
 * the earlier output with Iniciar, writes its groups through the document's own FGerador and ends
 * in Concluir; Gravar then chooses which bytes go to the file. The establishment, PAF and ECF data
 * are read from the owning component at that moment, so they must be filled in before generating.
 * A failed write surfaces as EFscBlocoXException.
 */
#include "fiscal/paf/FscBlocoX.h"

#include "fiscal/xml/dfeAuxiliar.h"

#include <QSaveFile>
#include <cmath>

namespace {

// The texts stand in the same order as the enum values handed to EnumeradoToStr below, so a value
// added to one list needs its text at the same position in the other: tpcEAN is second in both and
// comes out as "EAN".
const QStringList& TextosTipoCodigo()
{
    static const QStringList t { QStringLiteral("GTIN"), QStringLiteral("EAN"), QStringLiteral("Proprio") };
    return t;
}

const QStringList& TextosSitTributaria()
{
    static const QStringList t { QStringLiteral("Isento"), QStringLiteral("Nao tributado"),
        QStringLiteral("Substituicao tributaria"), QStringLiteral("Tributado pelo ICMS"),
        QStringLiteral("Tributado pelo ISSQN") };
    return t;
}

const QStringList& TextosIppt()
{
    static const QStringList t { QStringLiteral("Proprio"), QStringLiteral("Terceiros") };
    return t;
}

} // namespace

QString TipoCodigoToStr(TFscBlocoX_TipoCodigo t)
{
    return EnumeradoToStr(t, TextosTipoCodigo(), { tpcGTIN, tpcEAN, tpcProprio });
}

// Five values against five texts, paired by position: stTributado, the fourth, gives "Tributado
// pelo ICMS".
QString SitTributariaToStr(TFscBlocoX_SitTributaria t)
{
    return EnumeradoToStr(
        t, TextosSitTributaria(), { stIsento, stNaoTributado, stSubstTributaria, stTributado, stISSQN });
}

QString IpptToStr(TFscBlocoX_Ippt t)
{
    return EnumeradoToStr(t, TextosIppt(), { ipptProprio, ipptTerceiros });
}

// ---- Files ---------------------------------------------------------------------------------

TFscBlocoX_BaseFile::TFscBlocoX_BaseFile(TFscBlocoX* AOwner)
    : FFscBlocoX(AOwner)
{
}

// Reached only through a class that does not override it: the base has no document of its own to
// write.
void TFscBlocoX_BaseFile::GerarXML(bool)
{
    throw EFscBlocoXException(QStringLiteral("Método não implementado \"GerarXML\""));
}

void TFscBlocoX_BaseFile::SaveToFile(const QString&, bool)
{
    throw EFscBlocoXException(QStringLiteral("Método não implementado \"SaveToFileName\""));
}

// Only the output is reset. The document's input (dates, counters, product and totaliser lists)
// outlives a generation, so a caller reusing the component must clear the lists or the earlier
// items are written again.
void TFscBlocoX_BaseFile::Iniciar()
{
    FXMLOriginal.clear();
    // Gravar prefers the signed document whenever it is not empty, so one left from an earlier run
    // would be saved in place of a new unsigned one.
    FXMLAssinado.clear();
    FGerador.ArquivoFormatoXML.clear();
    FGerador.ListaDeAlertas.clear();
    FGerador.Opcoes.FNivelIdentacao = 0;
    // The layout's decimal comma, whatever the terminal's regional settings.
    FGerador.Opcoes.DecimalChar = QLatin1Char(',');
    FGerador.Opcoes.RetirarAcentos = false;
    // Read at each generation, so a change in the settings takes effect on the next document.
    FGerador.Opcoes.FormatoAlerta = FFscBlocoX->Configuracoes()->Geral()->FormatoAlerta();
}

// The groups that open Mensagem in both documents, which is why their data sits on the component
// and not on each file. The caller must already have opened Mensagem.
void TFscBlocoX_BaseFile::GerarEstabelecimentoEPafECF()
{
    TGerador& g = FGerador;
    const TFscBlocoX_Estabelecimento& e = FFscBlocoX->Estabelecimento;
    g.wGrupo(QStringLiteral("Estabelecimento"));
    g.wCampo(tcStr, {}, QStringLiteral("Ie"), 1, 255, 1, e.Ie);
    // The field is fixed at 14 characters, while a CNPJ typed with its mask takes 18; only the
    // digits are passed on.
    g.wCampo(tcStr, {}, QStringLiteral("Cnpj"), 14, 14, 1, SomenteDigitos(e.Cnpj));
    g.wCampo(tcStr, {}, QStringLiteral("NomeEmpresarial"), 1, 255, 1, e.NomeEmpresarial);
    g.wGrupo(QStringLiteral("/Estabelecimento"));

    const TFscBlocoX_PafECF& p = FFscBlocoX->PafECF;
    g.wGrupo(QStringLiteral("PafEcf"));
    g.wCampo(tcStr, {}, QStringLiteral("NumeroCredenciamento"), 1, 255, 1, p.NumeroCredenciamento);
    g.wCampo(tcStr, {}, QStringLiteral("NomeComercial"), 1, 255, 1, p.NomeComercial);
    g.wCampo(tcStr, {}, QStringLiteral("Versao"), 1, 20, 1, p.Versao);
    g.wCampo(tcStr, {}, QStringLiteral("CnpjDesenvolvedor"), 14, 14, 1, SomenteDigitos(p.CnpjDesenvolvedor));
    g.wCampo(tcStr, {}, QStringLiteral("NomeEmpresarialDesenvolvedor"), 1, 255, 1, p.NomeEmpresarialDesenvolvedor);
    g.wGrupo(QStringLiteral("/PafEcf"));
}

// Must come after the root group is closed, since it takes the writer's text as the finished
// document. DocElement has to be the name of that root; "Mensagem" is the group both documents
// place directly inside it.
void TFscBlocoX_BaseFile::Concluir(const QString& DocElement, bool Assinar)
{
    FXMLOriginal = FGerador.ArquivoFormatoXML;
    // The declaration is added only when the text does not already begin with one, as a second
    // would make the XML malformed. It is settled before signing, so the signer receives the
    // complete document.
    if (!FXMLOriginal.startsWith("<?xml"))
        FXMLOriginal.prepend("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // Without a signature FXMLAssinado stays empty, as Iniciar left it, and that emptiness is what
    // tells Gravar to save the original.
    if (Assinar)
        FXMLAssinado = FFscBlocoX->SSL().Assinar(FXMLOriginal, DocElement, QStringLiteral("Mensagem"));
}

void TFscBlocoX_BaseFile::Gravar(const QString& AXmlFileName)
{
    QSaveFile f(AXmlFileName);
    const QByteArray& xml = FXMLAssinado.isEmpty() ? FXMLOriginal : FXMLAssinado;
    // The tests run in order and stop at the first failure. QSaveFile writes to a temporary file
    // and replaces the target only in commit, so leaving by the exception discards the partial
    // copy. Each write is compared with its full length, which also catches a short write.
    if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size() || f.write("\r\n", 2) != 2 || !f.commit())
        throw EFscBlocoXException(QStringLiteral("Não foi possível gravar o arquivo \"%1\"").arg(AXmlFileName));
}

namespace {

// A totaliser's name keeps its blanks ("F02    "): the writer's text fields would trim them.
void CampoComBrancos(TGerador& g, const QString& Tag, const QString& Valor)
{
    // The element is put together by hand, so the value is escaped here: a name holding "&" goes
    // out as "&amp;".
    g.wTexto(QLatin1Char('<') + Tag + QLatin1Char('>') + Valor.toHtmlEscaped() + QLatin1String("</") + Tag
        + QLatin1Char('>'));
}

// Serves products and services alike, since TFscBlocoX_Servico derives from TFscBlocoX_Produto;
// Grupo alone sets the element's name. The quantity keeps its sign here, unlike in the stock
// document.
void ProdutoReducao(TGerador& g, const QString& Grupo, const TFscBlocoX_Produto& p)
{
    g.wGrupo(Grupo);
    g.wCampo(tcStr, {}, QStringLiteral("Descricao"), 1, 255, 1, p.Descricao);
    g.wCampo(tcStr, {}, QStringLiteral("Codigo"), 1, 255, 1, p.Codigo.Numero);
    g.wCampo(tcStr, {}, QStringLiteral("CodigoTipo"), 1, 255, 1, TipoCodigoToStr(p.Codigo.Tipo));
    g.wCampo(tcDe2, {}, QStringLiteral("Quantidade"), 1, 20, 1, p.Quantidade);
    g.wCampo(tcStr, {}, QStringLiteral("Unidade"), 1, 255, 1, p.Unidade);
    g.wCampo(tcDe2, {}, QStringLiteral("ValorUnitario"), 1, 20, 1, p.ValorUnitario);
    g.wGrupo(QLatin1Char('/') + Grupo);
}

} // namespace

// Each wGrupo that opens a name is matched by one with "/" before it, in reverse order; a group
// added here needs both, or the elements no longer nest.
void TFscBlocoX_ReducaoZ::GerarXML(bool Assinar)
{
    Iniciar();
    TGerador& g = FGerador;
    g.wGrupo(DeclaracaoXML(), {}, false);
    g.wGrupo(QStringLiteral("ReducaoZ") + AtributoXML(QStringLiteral("Versao"), QStringLiteral("1.0")));
    g.wGrupo(QStringLiteral("Mensagem"));
    GerarEstabelecimentoEPafECF();

    const TFscBlocoX_ECF& e = FFscBlocoX->ECF;
    g.wGrupo(QStringLiteral("Ecf"));
    g.wCampo(tcStr, {}, QStringLiteral("NumeroCredenciamento"), 1, 255, 1, e.NumeroCredenciamento);
    g.wCampo(tcStr, {}, QStringLiteral("NumeroFabricacao"), 1, 255, 1, e.NumeroFabricacao);
    g.wCampo(tcStr, {}, QStringLiteral("Tipo"), 1, 255, 1, e.Tipo);
    g.wCampo(tcStr, {}, QStringLiteral("Marca"), 1, 255, 1, e.Marca);
    g.wCampo(tcStr, {}, QStringLiteral("Modelo"), 1, 255, 1, e.Modelo);
    g.wCampo(tcStr, {}, QStringLiteral("Versao"), 1, 255, 1, e.Versao);
    g.wCampo(tcStr, {}, QStringLiteral("Caixa"), 1, 255, 1, e.Caixa);

    g.wGrupo(QStringLiteral("DadosReducaoZ"));
    g.wCampo(tcDat, {}, QStringLiteral("DataReferencia"), 1, 255, 1, QVariant::fromValue(DataReferencia));
    g.wCampo(tcInt, {}, QStringLiteral("CRZ"), 1, 6, 1, CRZ);
    g.wCampo(tcInt, {}, QStringLiteral("COO"), 1, 6, 1, COO);
    g.wCampo(tcInt, {}, QStringLiteral("CRO"), 1, 9, 1, CRO);
    g.wCampo(tcDe2, {}, QStringLiteral("VendaBrutaDiaria"), 1, 14, 1, VendaBrutaDiaria);
    g.wCampo(tcDe2, {}, QStringLiteral("GT"), 1, 18, 1, GT);
    // With no totalisers the whole group is left out, not written empty.
    if (TotalizadoresParciais.Count() > 0) {
        g.wGrupo(QStringLiteral("TotalizadoresParciais"));
        for (int i = 0; i < TotalizadoresParciais.Count(); ++i) {
            const TFscBlocoX_Totalizador& t = TotalizadoresParciais.Items(i);
            g.wGrupo(QStringLiteral("TotalizadorParcial"));
            CampoComBrancos(g, QStringLiteral("Nome"), t.Identificacao);
            g.wCampo(tcDe2, {}, QStringLiteral("Valor"), 1, 11, 1, t.Valor);
            // Written for each totaliser even when it has neither products nor services, so it can
            // come out empty. Products go first, then services, each in list order.
            g.wGrupo(QStringLiteral("ProdutosServicos"));
            for (int j = 0; j < t.Produtos.Count(); ++j)
                ProdutoReducao(g, QStringLiteral("Produto"), t.Produtos.Items(j));
            for (int j = 0; j < t.Servicos.Count(); ++j)
                ProdutoReducao(g, QStringLiteral("Servico"), t.Servicos.Items(j));
            g.wGrupo(QStringLiteral("/ProdutosServicos"));
            g.wGrupo(QStringLiteral("/TotalizadorParcial"));
        }
        g.wGrupo(QStringLiteral("/TotalizadoresParciais"));
    }
    g.wGrupo(QStringLiteral("/DadosReducaoZ"));
    g.wGrupo(QStringLiteral("/Ecf"));
    g.wGrupo(QStringLiteral("/Mensagem"));
    g.wGrupo(QStringLiteral("/ReducaoZ"));
    Concluir(QStringLiteral("ReducaoZ"), Assinar);
}

void TFscBlocoX_ReducaoZ::SaveToFile(const QString& AXmlFileName, bool AAssinar)
{
    // The document is always generated afresh, replacing what an earlier GerarXML left. If
    // generating or signing throws, Gravar is not reached and the file on disk is untouched.
    GerarXML(AAssinar);
    Gravar(AXmlFileName);
}

// Same frame as the reduction Z, without the Ecf group: the stock belongs to the establishment and
// covers the days from DataReferenciaInicial to DataReferenciaFinal.
void TFscBlocoX_Estoque::GerarXML(bool Assinar)
{
    Iniciar();
    TGerador& g = FGerador;
    g.wGrupo(DeclaracaoXML(), {}, false);
    g.wGrupo(QStringLiteral("Estoque") + AtributoXML(QStringLiteral("Versao"), QStringLiteral("1.0")));
    g.wGrupo(QStringLiteral("Mensagem"));
    GerarEstabelecimentoEPafECF();
    g.wGrupo(QStringLiteral("DadosEstoque"));
    g.wCampo(tcDat, {}, QStringLiteral("DataReferenciaInicial"), 1, 255, 1, QVariant::fromValue(DataReferenciaInicial));
    g.wCampo(tcDat, {}, QStringLiteral("DataReferenciaFinal"), 1, 255, 1, QVariant::fromValue(DataReferenciaFinal));
    if (Produtos.Count() > 0) {
        g.wGrupo(QStringLiteral("Produtos"));
        for (int i = 0; i < Produtos.Count(); ++i) {
            const TFscBlocoX_Produto& p = Produtos.Items(i);
            g.wGrupo(QStringLiteral("Produto"));
            g.wCampo(tcStr, {}, QStringLiteral("Descricao"), 1, 255, 1, p.Descricao);
            g.wCampo(tcStr, {}, QStringLiteral("Codigo"), 1, 255, 1, p.Codigo.Numero);
            g.wCampo(tcStr, {}, QStringLiteral("CodigoTipo"), 1, 255, 1, TipoCodigoToStr(p.Codigo.Tipo));
            // The quantity goes out without its sign, which SituacaoEstoque carries below: -3.5 is
            // written as 3.5 with "Negativo", while zero counts as "Positivo". The two fields must
            // change together, or a negative stock would read as a positive one.
            g.wCampo(tcDe2, {}, QStringLiteral("Quantidade"), 1, 20, 1, std::fabs(p.Quantidade));
            g.wCampo(tcStr, {}, QStringLiteral("Unidade"), 1, 255, 1, p.Unidade);
            g.wCampo(tcDe2, {}, QStringLiteral("ValorUnitario"), 1, 20, 1, p.ValorUnitario);
            g.wCampo(
                tcStr, {}, QStringLiteral("SituacaoTributaria"), 1, 1, 1, SitTributariaToStr(p.SituacaoTributaria));
            g.wCampo(tcDe2, {}, QStringLiteral("Aliquota"), 4, 4, 1, p.Aliquota);
            g.wCampo(tcStr, {}, QStringLiteral("IsArredondado"), 1, 1, 1,
                p.IndicadorArredondamento ? QStringLiteral("true") : QStringLiteral("false"));
            g.wCampo(tcStr, {}, QStringLiteral("Ippt"), 1, 1, 1, IpptToStr(p.Ippt));
            g.wCampo(tcStr, {}, QStringLiteral("SituacaoEstoque"), 1, 1, 1,
                p.Quantidade < 0 ? QStringLiteral("Negativo") : QStringLiteral("Positivo"));
            g.wGrupo(QStringLiteral("/Produto"));
        }
        g.wGrupo(QStringLiteral("/Produtos"));
    }
    g.wGrupo(QStringLiteral("/DadosEstoque"));
    g.wGrupo(QStringLiteral("/Mensagem"));
    g.wGrupo(QStringLiteral("/Estoque"));
    Concluir(QStringLiteral("Estoque"), Assinar);
}

void TFscBlocoX_Estoque::SaveToFile(const QString& AXmlFileName, bool AAssinar)
{
    GerarXML(AAssinar);
    Gravar(AXmlFileName);
}

// ---- Settings and component ------------------------------------------------------------------

TConfiguracoesBlocoX::TConfiguracoesBlocoX(TComponent* AOwner)
    : TConfiguracoes(AOwner)
{
}

// Copies only the web service and certificate settings; the other groups, such as Geral with its
// alert format, keep this component's own values.
void TConfiguracoesBlocoX::Assign(const TConfiguracoes& DeConfiguracoes)
{
    WebServices()->Assign(*DeConfiguracoes.WebServices());
    Certificados()->Assign(*DeConfiguracoes.Certificados());
}

// The function given to the base creates the settings as TConfiguracoesBlocoX, and the static_cast
// in Configuracoes() relies on exactly that type. Both documents keep a plain pointer to this
// component, which owns them, so they must not be used after it is gone.
TFscBlocoX::TFscBlocoX(TComponent* AOwner)
    : TFscDFe(AOwner, [](TFscDFe* o) { return new TConfiguracoesBlocoX(o); })
    , FReducoesZ(std::make_unique<TFscBlocoX_ReducaoZ>(this))
    , FEstoque(std::make_unique<TFscBlocoX_Estoque>(this))
{
}

TFscBlocoX::~TFscBlocoX() = default;
