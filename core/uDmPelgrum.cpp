/*
 * Builds and opens the company, configuration and terminal datasets of the main data module and
 * runs its start-up and shut-down steps. The constructor only makes query, provider and
 * client-dataset trios with their typed fields. DataModuleCreate runs later, once the other
 * subsystems have added their datasets, because it formats fields by looking datasets up by name.
 * Each Dados_ method resets a query, binds its parameters and opens the client dataset, answering
 * whether a row came. Moving through the companies reopens the configuration for the current one.
 * The two terminal datasets share one provider and query, so their openers set the SQL text again
 * each time.
 */
#include "core/uDmPelgrum.h"

#include "core/uDadosTrio.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

#include <QCoreApplication>
#include <QFileInfo>

// Starts null, and neither the constructor nor the destructor body assigns it, so code that runs
// while the module is being built should go through this rather than the global.
TDmPelgrum* DmPelgrum = nullptr;

namespace {

// How a field of the format table is shown and typed.
enum class TFormato {
    Data, // "dd/mm/yyyy", typed through a date mask
    Hora, // "hh:mm", typed through a time mask
    HoraExibicao, // "hh:mm", no mask
    Dinheiro, // the terminal's money mask, shown and edited
    DinheiroExibicao, // the terminal's money mask, shown only
    Fixo, // the mask of the row, shown only
    FixoEdicao, // the mask of the row, shown and edited
};

// One rule of the format table: a dataset, the fields it covers and how they are shown. The
// strings are literals, so the pointers stay valid for the whole run.
struct TRegraFormato {
    // The object name given with SetName, not a table name: a terminal rule says CdsPDV although
    // the table is DADOS_PDV. A name that matches no dataset is skipped without a message, so
    // renaming a dataset means changing its rows here too.
    const char* DataSet;
    const char* Campos; // ';' list
    TFormato Formato;
    // Read only by Fixo and FixoEdicao. The money kinds take the terminal's mask and the date and
    // time kinds the constants below, so those rows leave it null.
    const char* Mascara = nullptr;
};

// The datasets of the module and the formats of their fields. Datasets that the module does not
// hold (yet) are passed over, so each part that adds one gets its formats from this one table.
const TRegraFormato cFormatos[] = {
    { "CdsAgenda", "DATA", TFormato::Data },
    { "CdsAgenda", "HORA", TFormato::Hora },
    { "CdsReg61", "DATA_EMISSAO", TFormato::Data },
    { "CdsReg61", "QUANTIDADE;VALOR;TOTAL;ALIQ_ICMS;BASE_ICMS;VALOR_ICMS;VALOR_PIS;VALOR_COFINS", TFormato::Dinheiro },
    { "CdsPedidos", "DATA_PEDIDO;DATA_ENTREGA", TFormato::Data },
    { "CdsPedidos", "HORA_PEDIDO;HORA_ENTREGA", TFormato::HoraExibicao },
    { "CdsPedidos", "VALOR;DESCONTO;ACRESCIMO;OUTRAS_DESPESAS;VALOR_TOTAL;VALOR_TROCO;VALOR_REAL;VALOR_COMISSAO",
        TFormato::Dinheiro },
    { "CdsPedidoItens", "VALOR;DESCONTO;ACRESCIMO;VALOR_TOTAL", TFormato::DinheiroExibicao },
    { "CdsPedidoCompItem", "VALOR_M2", TFormato::DinheiroExibicao },
    { "CdsPedidoCompItem", "TOTAL_M2", TFormato::Fixo, "###,##0.00" },
    { "CdsCompras", "DATA_COMPRA;DATA_EMISSAO", TFormato::Data },
    { "CdsCompras", "HORA_COMPRA;HORA_EMISSAO", TFormato::Hora },
    { "CdsCompras", "VALOR;DESCONTO;ACRESCIMO;OUTRAS_DESPESAS;VALOR_TOTAL", TFormato::Dinheiro },
    { "CdsPedidoFP", "VALOR;TROCO", TFormato::Dinheiro },
    { "CdsDavPV", "VALOR_TOTAL", TFormato::DinheiroExibicao },
    { "CdsComprasItens", "VALOR;DESCONTO;ACRESCIMO;VALOR_TOTAL", TFormato::DinheiroExibicao },
    { "CdsTabelaComissao", "FAIXA_INI;FAIXA_FIM", TFormato::DinheiroExibicao },
    { "CdsTabelaComissao", "COMISSAO", TFormato::Fixo, "##,##0.00" },
    { "CdsContas", "DATA_LANC;DATA_VENC;DATA_QUIT", TFormato::Data },
    { "CdsContas", "VALOR_DESCONTO;VALOR_ACRESCIMO;VALOR_CONTA;VALOR_QUITATO;JUROS;MULTA", TFormato::DinheiroExibicao },
    { "CdsContasAux", "DATA_LANC;DATA_VENC;DATA_QUIT", TFormato::Data },
    { "CdsContasAux", "VALOR_DESCONTO;VALOR_ACRESCIMO;VALOR_CONTA;VALOR_QUITATO;JUROS;MULTA",
        TFormato::DinheiroExibicao },
    { "CdsCheques", "DATA_EMISSAO;DATA_CAD;BOM_PARA", TFormato::Data },
    { "CdsCheques", "VALOR", TFormato::DinheiroExibicao },
    { "CdsConfig", "MARGEM_LUCRO", TFormato::DinheiroExibicao },
    { "CdsConfig", "INDICE_TIJOLO;INDICE_ISOPOR;INDICE_OUTROS", TFormato::Fixo, "##,##0.00" },
    { "CdsCaixa", "VALOR_ABERTURA;VALOR_FECHAMENTO", TFormato::DinheiroExibicao },
    { "CdsCaixaMov", "VALOR", TFormato::DinheiroExibicao },
    { "Cds60M", "DATA_EMISSAO;DATA_MOVIMENTO", TFormato::Data },
    { "Cds60M", "HORA_EMISSAO", TFormato::Hora },
    { "Cds60M", "VENDA_BRUTA;GRANDE_TOTAL", TFormato::DinheiroExibicao },
    { "Cds60A", "TOTALIZADOR", TFormato::DinheiroExibicao },
    { "CdsOS", "DATA_OS;DATA_INICIO;DATA_FIM", TFormato::Data },
    { "CdsOS", "HORA_OS;HORA_INICIO;HORA_FIM;TEMPO_GASTO", TFormato::Hora },
    { "CdsOS", "VALOR_COBRADO;DESCONTO;ACRESCIMO;OUTROS;VALOR_PAGO", TFormato::DinheiroExibicao },
    { "CdsOSHoras", "DATA_OS;DATA_TRAB", TFormato::Data },
    { "CdsOSHoras", "HORA_INICIO;HORA_FIM;TEMPO_GASTO", TFormato::Hora },
    { "CdsMesasAbertas", "DATA", TFormato::Data },
    { "CdsMesasAbertas", "HORA", TFormato::Hora },
    { "CdsMesasAbertas", "VALOR", TFormato::Dinheiro },
    { "CdsMesasItens", "PRECO_UNIT;PRECO_TOTAL", TFormato::Dinheiro },
    { "CdsMesasItens", "QUANT", TFormato::FixoEdicao, "###,###,###0.000" },
    { "CdsPDV", "DATA_SB", TFormato::Data },
    { "CdsPDV", "HORA_SB", TFormato::Hora },
};

const QString cFormatoData = QStringLiteral("dd/mm/yyyy");
// By the Delphi mask convention, 9 is an optional digit and 0 a required one, so the year needs
// all four digits. The 1 after the first semicolon keeps the slashes in the field's text, and the
// last part is the blank character, a space.
const QString cMascaraData = QStringLiteral("!99/99/0000;1; ");
// By the Delphi format convention mm means minutes here because it follows hh, while in the date
// format above it means the month.
const QString cFormatoHora = QStringLiteral("hh:mm");
// The first hour digit is optional and the other three are required, so 7:30 can be typed without
// a leading zero. The 1 keeps the colon in the text.
const QString cMascaraHora = QStringLiteral("!90:00;1;");

} // namespace

QString TDmPelgrum::NomeAplicativo(const QString& Executavel)
{
    // Only a real extension goes: "Tivenco.exe" and "Tivenco" both give "Tivenco".
    const QString nome = QFileInfo(Executavel).fileName();
    // The folder was removed first, so a dot in a folder name cannot be taken for the extension.
    // The last dot counts: "a.b.exe" gives "a.b".
    const qsizetype ponto = nome.lastIndexOf(QLatin1Char('.'));
    // No dot gives -1 and a leading dot gives 0. Both fail the test and return the name whole, so
    // ".abc" does not become an empty name.
    return ponto > 0 ? nome.left(ponto) : nome;
}

QString TDmPelgrum::RetornaCampo(const QString& Texto, const QString& Separador, int Posicao)
{
    // The leading :: is needed: without it the name would resolve to this member and the call
    // would recurse without end.
    return ::RetornaCampo(Texto, Separador, Posicao);
}

TDmPelgrum::TDmPelgrum(TComponent* AOwner)
    : TComponent(AOwner)
{
    SetName(QStringLiteral("DmPelgrum"));
    // These three makers create objects and fields only. Setting the display formats is left to
    // DataModuleCreate, when the datasets of the other subsystems exist too.
    CriaDadosConfiguracao();
    CriaDadosCadastros();
    CriaDadosPedido();
}

TDmPelgrum::~TDmPelgrum()
{
    // Runs while the datasets still exist: they are children of this object and go only later, in
    // the base class destructor. That lets the terminal-state object drop its links to them first.
    DataModuleDestroy();
}

// The order matters. The terminal file must be read before the formats are set, because it
// supplies the money mask, and every dataset must already exist, because the format step skips
// those it cannot find.
void TDmPelgrum::DataModuleCreate()
{
    // The slip printer (a single space when cupom.ini has none).
    gNomeImpressora = NomeImpressoraCupom();
    // The shared in-memory datasets of meter readings and of the pump map.
    CriaCdsEncerrantes();
    CriaCdsBicos();
    // The terminal-state object with the terminal file.
    FPAFECF = TFuncoesPAF::CrieInstancia();
    // A plain alias for callers; FPAFECF keeps the ownership. It must be set before
    // ConfiguraFormatosCampos, which reads PAFECF and would otherwise apply an empty money mask.
    PAFECF = FPAFECF.get();
    PAFECF->LeArquivoINI();
    // Display formats, with the money mask the terminal file gave.
    ConfiguraFormatosCampos();
    xAtMD5 = false;
    xSolucaoPendentes = false;
    // The fiscal-document log (opened empty) and the software-house record, handed to
    // the terminal-state object. A database error here is reported and the start goes on.
    PAFECF->sCdsControleDoc = CdsControleDoc;
    // Each opening has its own guard, so a failure in the log does not stop the software-house
    // record from being opened.
    RunGuarded([this] { Dados_DocECF(0); });
    // The pointer is handed over before the dataset is opened, so the terminal-state object has it
    // even when the opening fails.
    PAFECF->sCdsDadosTecnico = CdsDadosTecnicos;
    RunGuarded([this] { Dados_DadosTecnicos(); });
    // Needs the QCoreApplication object to exist already, since Qt derives the path from it.
    gNomeApp = NomeAplicativo(QCoreApplication::applicationFilePath());
}

void TDmPelgrum::DataModuleDestroy()
{
    // PAFECF is still null when the module is destroyed without DataModuleCreate having run, and
    // then there are no links to cut.
    if (PAFECF) {
        PAFECF->sCdsControleDoc = nullptr;
        PAFECF->sCdsDadosTecnico = nullptr;
    }
    // The alias is cleared before the object behind it is destroyed, so PAFECF does not point at
    // freed memory during the rest of the shut-down.
    PAFECF = nullptr;
    TFuncoesPAF::DestruaInstancia(FPAFECF);
    LiberaCdsCompartilhados();
}

// Walks the rule table, finds each dataset by name among the module's children and sets the
// formats of its listed fields. Rules run in table order, so if a field were listed twice for one
// dataset, the later rule would win. Example: the CdsConfig rule for
// INDICE_TIJOLO;INDICE_ISOPOR;INDICE_OUTROS splits into three names, and each of those fields gets
// "##,##0.00" as its display format.
void TDmPelgrum::ConfiguraFormatosCampos()
{
    // Read once for the whole pass: a mask changed later in the terminal object does not reach the
    // fields unless this method runs again. Without a terminal object the mask is empty.
    const QString mascaraDec = PAFECF ? PAFECF->MascaraDinheiroTela() : QString();
    for (const TRegraFormato& regra : cFormatos) {
        // Only direct children are searched, so a dataset with the same name inside a nested
        // component is not touched. The type must match as well as the name.
        auto* cds = findChild<TClientDataSet*>(QLatin1String(regra.DataSet), Qt::FindDirectChildrenOnly);
        if (!cds)
            continue;
        const QString mascara = regra.Mascara ? QString::fromLatin1(regra.Mascara) : QString();
        for (const QString& nome : SplitFieldNames(QLatin1String(regra.Campos))) {
            // A listed field that the dataset does not have is skipped, as a missing dataset is,
            // so a misspelt name in the table shows up only as an unformatted field.
            TField* campo = cds->FindField(nome);
            if (!campo)
                continue;
            // There is no default branch, so a new TFormato value needs its own case here or its
            // fields keep the formats they had.
            switch (regra.Formato) {
            case TFormato::Data:
                campo->SetDisplayFormat(cFormatoData);
                campo->SetEditMask(cMascaraData);
                break;
            case TFormato::Hora:
                campo->SetDisplayFormat(cFormatoHora);
                campo->SetEditMask(cMascaraHora);
                break;
            // Sets no edit mask and leaves one already on the field in place; the same holds for
            // the other display-only kinds and the edit format.
            case TFormato::HoraExibicao:
                campo->SetDisplayFormat(cFormatoHora);
                break;
            case TFormato::Dinheiro:
                campo->SetDisplayFormat(mascaraDec);
                campo->SetEditFormat(mascaraDec);
                break;
            case TFormato::DinheiroExibicao:
                campo->SetDisplayFormat(mascaraDec);
                break;
            case TFormato::Fixo:
                campo->SetDisplayFormat(mascara);
                break;
            case TFormato::FixoEdicao:
                campo->SetDisplayFormat(mascara);
                campo->SetEditFormat(mascara);
                break;
            }
        }
    }
}

// Passes this as the owner, so the three objects belong to the module and the pointers filled
// through the reference parameters must not be deleted by hand. Nome becomes part of the object
// names, and the format table relies on the resulting Cds name.
void TDmPelgrum::CriaTrio(const QString& Nome, const QString& Tabela, const QStringList& SQL, TSQLQuery*& Qry,
    TDataSetProvider*& Dsp, TClientDataSet*& Cds)
{
    ::CriaTrio(this, Nome, Tabela, SQL, Qry, Dsp, Cds);
}

// Must come before any parameter is set: it replaces the SQL text and fetches the parameters of
// that new text, so a value bound earlier would not belong to the statement about to run.
void TDmPelgrum::Prepara(TClientDataSet* Cds, TSQLQuery* Qry, const QStringList& SQL)
{
    PreparaTrio(Cds, Qry, SQL);
}

bool TDmPelgrum::Abre(TClientDataSet* Cds)
{
    return AbreTrio(Cds);
}

void TDmPelgrum::CriaDadosConfiguracao()
{
    CriaTrio(QStringLiteral("Empresa"), QStringLiteral("EMPRESA"), { QStringLiteral("select * from empresa") },
        QryEmpresa, DspEmpresa, CdsEmpresa);
    // The only one of these three queries created with a parameter. Dados_Config relies on this
    // text staying in place and just binds pID again.
    CriaTrio(QStringLiteral("Config"), QStringLiteral("CONFIG"),
        { QStringLiteral("select * from config"), QStringLiteral("where config.id_empresa = :pID") }, QryConfig,
        DspConfig, CdsConfig);
    CriaTrio(QStringLiteral("PDV"), QStringLiteral("DADOS_PDV"), { QStringLiteral("select * from dados_pdv") }, QryPDV,
        DspPDV, CdsPDV);
    // The second terminal dataset shares the provider; its fields come from the columns.
    CdsPDVaux = new TClientDataSet(this);
    // Made by hand rather than through CriaTrio because it needs no query or provider of its own.
    CdsPDVaux->SetName(QStringLiteral("CdsPDVaux"));
    // Sharing DspPDV means sharing QryPDV: whichever terminal dataset is opened last decides the
    // SQL text. Each opener therefore sets its full text before opening and assumes nothing about
    // what the query holds.
    CdsPDVaux->SetProvider(DspPDV);

    // EMPRESA
    CdsEmpresaID = Campo<TIntegerField>(CdsEmpresa, "ID", 0, true);
    // The number is the text's length in characters and should follow the column's size. A column
    // read through a typed pointer needs a line here and a matching pointer in the header.
    CdsEmpresaRAZAO_SOCIAL = Campo<TStringField>(CdsEmpresa, "RAZAO_SOCIAL", 50);
    CdsEmpresaENDERECO = Campo<TStringField>(CdsEmpresa, "ENDERECO", 30);
    CdsEmpresaNUMERO = Campo<TStringField>(CdsEmpresa, "NUMERO", 10);
    CdsEmpresaCOMPLEMENTO = Campo<TStringField>(CdsEmpresa, "COMPLEMENTO", 20);
    CdsEmpresaBAIRRO = Campo<TStringField>(CdsEmpresa, "BAIRRO", 20);
    CdsEmpresaCIDADE = Campo<TStringField>(CdsEmpresa, "CIDADE", 20);
    CdsEmpresaUF = Campo<TStringField>(CdsEmpresa, "UF", 2);
    CdsEmpresaCEP = Campo<TStringField>(CdsEmpresa, "CEP", 10);
    CdsEmpresaCNPJ_CPF = Campo<TStringField>(CdsEmpresa, "CNPJ_CPF", 20);
    CdsEmpresaINSCRICAO_RG = Campo<TStringField>(CdsEmpresa, "INSCRICAO_RG", 20);
    CdsEmpresaTELEFONE = Campo<TStringField>(CdsEmpresa, "TELEFONE", 12);
    CdsEmpresaTELEFAX = Campo<TStringField>(CdsEmpresa, "TELEFAX", 12);
    CdsEmpresaCONTATO = Campo<TStringField>(CdsEmpresa, "CONTATO", 50);
    CdsEmpresaEMAIL = Campo<TStringField>(CdsEmpresa, "EMAIL", 200);
    CdsEmpresaSITE = Campo<TStringField>(CdsEmpresa, "SITE", 200);
    CdsEmpresaINSC_MUNIC = Campo<TStringField>(CdsEmpresa, "INSC_MUNIC", 20);
    CdsEmpresaFANTASIA = Campo<TStringField>(CdsEmpresa, "FANTASIA", 50);
    CdsEmpresaCOD_MUNICIPIO = Campo<TStringField>(CdsEmpresa, "COD_MUNICIPIO", 8);
    CdsEmpresaIDCONTADOR = Campo<TIntegerField>(CdsEmpresa, "IDCONTADOR");
    CdsEmpresaCRT = Campo<TIntegerField>(CdsEmpresa, "CRT");
    CdsEmpresaCOD_SUFRAMA = Campo<TStringField>(CdsEmpresa, "COD_SUFRAMA", 9);
    CdsEmpresaCNAE = Campo<TStringField>(CdsEmpresa, "CNAE", 9);
    CdsEmpresaNIRE = Campo<TStringField>(CdsEmpresa, "NIRE", 20);
    CdsEmpresaNOME_RESP = Campo<TStringField>(CdsEmpresa, "NOME_RESP", 40);
    CdsEmpresaCOD_ASSIN = Campo<TIntegerField>(CdsEmpresa, "COD_ASSIN");
    CdsEmpresaCPF_RESP = Campo<TStringField>(CdsEmpresa, "CPF_RESP", 18);
    CdsEmpresaCEP_RESP = Campo<TStringField>(CdsEmpresa, "CEP_RESP", 10);
    CdsEmpresaEND_RESP = Campo<TStringField>(CdsEmpresa, "END_RESP", 40);
    CdsEmpresaNUM_RESP = Campo<TStringField>(CdsEmpresa, "NUM_RESP", 10);
    CdsEmpresaCOMPL_RESP = Campo<TStringField>(CdsEmpresa, "COMPL_RESP", 20);
    CdsEmpresaBAIRRO_RESP = Campo<TStringField>(CdsEmpresa, "BAIRRO_RESP", 20);
    CdsEmpresaFONE_RESP = Campo<TStringField>(CdsEmpresa, "FONE_RESP", 14);
    CdsEmpresaFAX_RESP = Campo<TStringField>(CdsEmpresa, "FAX_RESP", 14);
    CdsEmpresaEMAIL_RESP = Campo<TStringField>(CdsEmpresa, "EMAIL_RESP", 100);
    CdsEmpresaPERFIL_PAFECF = Campo<TStringField>(CdsEmpresa, "PERFIL_PAFECF", 1);
    CdsEmpresaCRT_ISSQN = Campo<TIntegerField>(CdsEmpresa, "CRT_ISSQN");
    CdsEmpresaRATEIO_ISSQN = Campo<TStringField>(CdsEmpresa, "RATEIO_ISSQN", 1);
    // CONFIG
    CdsConfigID_EMPRESA = Campo<TIntegerField>(CdsConfig, "ID_EMPRESA", 0, true);
    // Fields without the last argument are optional. In this group only ID_EMPRESA is marked
    // required, and CdsConfigNewRecord fills it.
    CdsConfigTIPO_EMPRESA = Campo<TIntegerField>(CdsConfig, "TIPO_EMPRESA");
    CdsConfigTELAVENDAPADRAO = Campo<TIntegerField>(CdsConfig, "TELAVENDAPADRAO");
    CdsConfigTIPO_BUSCA_CLIENTE = Campo<TIntegerField>(CdsConfig, "TIPO_BUSCA_CLIENTE");
    CdsConfigEXIBIR = Campo<TIntegerField>(CdsConfig, "EXIBIR");
    CdsConfigCADASTRAR_CHEQUES = Campo<TStringField>(CdsConfig, "CADASTRAR_CHEQUES", 1);
    CdsConfigCLIENTE_PADRAO = Campo<TIntegerField>(CdsConfig, "CLIENTE_PADRAO");
    CdsConfigCLASSIFICA_PADRAO = Campo<TIntegerField>(CdsConfig, "CLASSIFICA_PADRAO");
    CdsConfigCLASSIFICA_NFCE = Campo<TIntegerField>(CdsConfig, "CLASSIFICA_NFCE");
    CdsConfigVENDEDOR_PADRAO = Campo<TIntegerField>(CdsConfig, "VENDEDOR_PADRAO");
    CdsConfigFORMAPAG_PADRAO = Campo<TIntegerField>(CdsConfig, "FORMAPAG_PADRAO");
    CdsConfigTIPODOC_PADRAO = Campo<TIntegerField>(CdsConfig, "TIPODOC_PADRAO");
    CdsConfigNUMPED_SEQ = Campo<TStringField>(CdsConfig, "NUMPED_SEQ", 1);
    CdsConfigPED_EDITAR_CLI = Campo<TStringField>(CdsConfig, "PED_EDITAR_CLI", 1);
    CdsConfigMARGEM_LUCRO = Campo<TFloatField>(CdsConfig, "MARGEM_LUCRO");
    CdsConfigTIPO_CALC_PERC = Campo<TIntegerField>(CdsConfig, "TIPO_CALC_PERC");
    CdsConfigATUALIZAR_PRECO = Campo<TStringField>(CdsConfig, "ATUALIZAR_PRECO", 1);
    CdsConfigESTOQUE_NEGATICO = Campo<TStringField>(CdsConfig, "ESTOQUE_NEGATICO", 1);
    CdsConfigPERMITIRVALORNEGATIVO = Campo<TStringField>(CdsConfig, "PERMITIRVALORNEGATIVO", 1);
    CdsConfigCONTROLAR_ESTCOMP = Campo<TStringField>(CdsConfig, "CONTROLAR_ESTCOMP", 1);
    CdsConfigVERIFICA_GTIN = Campo<TStringField>(CdsConfig, "VERIFICA_GTIN", 1);
    CdsConfigGERAR_GTIN = Campo<TStringField>(CdsConfig, "GERAR_GTIN", 1);
    CdsConfigCLONAR_PRODUTO = Campo<TStringField>(CdsConfig, "CLONAR_PRODUTO", 1);
    CdsConfigTIPO_COMISSAO = Campo<TIntegerField>(CdsConfig, "TIPO_COMISSAO");
    CdsConfigCOMISSAO_INTEGRAL_SEG = Campo<TStringField>(CdsConfig, "COMISSAO_INTEGRAL_SEG", 1);
    CdsConfigCOMISSAO_INTEGRAL_TER = Campo<TStringField>(CdsConfig, "COMISSAO_INTEGRAL_TER", 1);
    CdsConfigCOMISSAO_INTEGRAL_QUA = Campo<TStringField>(CdsConfig, "COMISSAO_INTEGRAL_QUA", 1);
    CdsConfigCOMISSAO_INTEGRAL_QUI = Campo<TStringField>(CdsConfig, "COMISSAO_INTEGRAL_QUI", 1);
    CdsConfigCOMISSAO_INTEGRAL_SEX = Campo<TStringField>(CdsConfig, "COMISSAO_INTEGRAL_SEX", 1);
    CdsConfigCOMISSAO_INTEGRAL_SAB = Campo<TStringField>(CdsConfig, "COMISSAO_INTEGRAL_SAB", 1);
    CdsConfigCOMISSAO_INTEGRAL_DOM = Campo<TStringField>(CdsConfig, "COMISSAO_INTEGRAL_DOM", 1);
    CdsConfigINDICE_TIJOLO = Campo<TFloatField>(CdsConfig, "INDICE_TIJOLO");
    CdsConfigINDICE_ISOPOR = Campo<TFloatField>(CdsConfig, "INDICE_ISOPOR");
    CdsConfigINDICE_OUTROS = Campo<TFloatField>(CdsConfig, "INDICE_OUTROS");
    CdsConfigID_CLASS_COMPRA = Campo<TIntegerField>(CdsConfig, "ID_CLASS_COMPRA");
    CdsConfigID_FP_COMPRA = Campo<TIntegerField>(CdsConfig, "ID_FP_COMPRA");
    CdsConfigABRE_POSTO_AUTO = Campo<TStringField>(CdsConfig, "ABRE_POSTO_AUTO", 1);
    CdsConfigCONT_REMESSA = Campo<TIntegerField>(CdsConfig, "CONT_REMESSA");
    CdsConfigGERENCIAL_NFCE = Campo<TStringField>(CdsConfig, "GERENCIAL_NFCE", 1);
    CdsConfigNFE_FORMA_EMISS = Campo<TIntegerField>(CdsConfig, "NFE_FORMA_EMISS");
    CdsConfigNFE_VERSAODF = Campo<TIntegerField>(CdsConfig, "NFE_VERSAODF");
    CdsConfigNFE_SALVAR_ARQ = Campo<TStringField>(CdsConfig, "NFE_SALVAR_ARQ", 1);
    CdsConfigNFE_PATH_LOGOMARCA = Campo<TStringField>(CdsConfig, "NFE_PATH_LOGOMARCA", 255);
    CdsConfigNFE_PATH_ARQUIVO = Campo<TStringField>(CdsConfig, "NFE_PATH_ARQUIVO", 255);
    CdsConfigNFE_PATH_CERTF = Campo<TStringField>(CdsConfig, "NFE_PATH_CERTF", 255);
    CdsConfigNFE_SENHA_CERTF = Campo<TStringField>(CdsConfig, "NFE_SENHA_CERTF", 100);
    CdsConfigNFE_SERIE_CERTF = Campo<TStringField>(CdsConfig, "NFE_SERIE_CERTF", 100);
    CdsConfigNFE_WS_UF = Campo<TStringField>(CdsConfig, "NFE_WS_UF", 2);
    CdsConfigNFE_WS_UF_AUX = Campo<TStringField>(CdsConfig, "NFE_WS_UF_AUX", 2);
    CdsConfigNFE_USAR_AUX_NFCE = Campo<TStringField>(CdsConfig, "NFE_USAR_AUX_NFCE", 1);
    CdsConfigNFE_WS_AMBIENTE = Campo<TIntegerField>(CdsConfig, "NFE_WS_AMBIENTE");
    CdsConfigNFE_WS_HOST = Campo<TStringField>(CdsConfig, "NFE_WS_HOST", 100);
    CdsConfigNFE_WS_PORTA = Campo<TStringField>(CdsConfig, "NFE_WS_PORTA", 10);
    CdsConfigNFE_WS_USUARIO = Campo<TStringField>(CdsConfig, "NFE_WS_USUARIO", 100);
    CdsConfigNFE_WS_SENHA = Campo<TStringField>(CdsConfig, "NFE_WS_SENHA", 100);
    CdsConfigNFE_WS_VISUALIZAR = Campo<TStringField>(CdsConfig, "NFE_WS_VISUALIZAR", 1);
    CdsConfigNFE_DANFE_PREVIEW = Campo<TStringField>(CdsConfig, "NFE_DANFE_PREVIEW", 1);
    CdsConfigNFE_TOKEN = Campo<TStringField>(CdsConfig, "NFE_TOKEN", 100);
    CdsConfigNFE_IDTOKEN = Campo<TStringField>(CdsConfig, "NFE_IDTOKEN", 10);
    CdsConfigPATH_ARQ_LOG_SAT = Campo<TStringField>(CdsConfig, "PATH_ARQ_LOG_SAT", 255);
    CdsConfigNOME_DLL_SAT = Campo<TStringField>(CdsConfig, "NOME_DLL_SAT", 255);
    CdsConfigCOD_ATV_SAT = Campo<TStringField>(CdsConfig, "COD_ATV_SAT", 50);
    CdsConfigCOD_UF_SAT = Campo<TStringField>(CdsConfig, "COD_UF_SAT", 2);
    CdsConfigAMBIENTE_SAT = Campo<TIntegerField>(CdsConfig, "AMBIENTE_SAT");
    CdsConfigSAT_MODELO = Campo<TIntegerField>(CdsConfig, "SAT_MODELO");
    CdsConfigSALVAR_CFES = Campo<TStringField>(CdsConfig, "SALVAR_CFES", 1);
    CdsConfigSALVAR_CEF_CANC = Campo<TStringField>(CdsConfig, "SALVAR_CEF_CANC", 1);
    CdsConfigSALVAR_ENVIO_SAT = Campo<TStringField>(CdsConfig, "SALVAR_ENVIO_SAT", 1);
    CdsConfigSAT_UTF8 = Campo<TStringField>(CdsConfig, "SAT_UTF8", 1);
    CdsConfigSAT_PAG_CODIGO = Campo<TIntegerField>(CdsConfig, "SAT_PAG_CODIGO");
    CdsConfigSAT_FORMAT_XML = Campo<TStringField>(CdsConfig, "SAT_FORMAT_XML", 1);
    CdsConfigSAT_VERSAO = Campo<TStringField>(CdsConfig, "SAT_VERSAO", 10);
    CdsConfigSAT_SEPARAR_CNPJ = Campo<TStringField>(CdsConfig, "SAT_SEPARAR_CNPJ", 1);
    CdsConfigSAT_SEPARAR_MES = Campo<TStringField>(CdsConfig, "SAT_SEPARAR_MES", 1);
    CdsConfigSAT_TIPO_REDE = Campo<TIntegerField>(CdsConfig, "SAT_TIPO_REDE");
    CdsConfigSAT_WIFI_SSID = Campo<TStringField>(CdsConfig, "SAT_WIFI_SSID", 100);
    CdsConfigSAT_WIFI_SEG = Campo<TIntegerField>(CdsConfig, "SAT_WIFI_SEG");
    CdsConfigSAT_WIFI_SENHA = Campo<TStringField>(CdsConfig, "SAT_WIFI_SENHA", 100);
    CdsConfigSAT_PROTOCOLO_REDE = Campo<TIntegerField>(CdsConfig, "SAT_PROTOCOLO_REDE");
    CdsConfigIPFIX_IP = Campo<TStringField>(CdsConfig, "IPFIX_IP", 15);
    CdsConfigIPFIX_MASK = Campo<TStringField>(CdsConfig, "IPFIX_MASK", 15);
    CdsConfigIPFIX_GATEWAY = Campo<TStringField>(CdsConfig, "IPFIX_GATEWAY", 15);
    CdsConfigIPFIX_DNS1 = Campo<TStringField>(CdsConfig, "IPFIX_DNS1", 15);
    CdsConfigIPFIX_DNS2 = Campo<TStringField>(CdsConfig, "IPFIX_DNS2", 15);
    CdsConfigSAT_PPPOE_USER = Campo<TStringField>(CdsConfig, "SAT_PPPOE_USER", 100);
    CdsConfigSAT_PPPOE_LOGIN = Campo<TStringField>(CdsConfig, "SAT_PPPOE_LOGIN", 100);
    CdsConfigSAT_REDE_PROXY = Campo<TIntegerField>(CdsConfig, "SAT_REDE_PROXY");
    CdsConfigSAT_REDE_IP = Campo<TStringField>(CdsConfig, "SAT_REDE_IP", 100);
    CdsConfigSAT_REDE_PORTA = Campo<TIntegerField>(CdsConfig, "SAT_REDE_PORTA");
    CdsConfigSAT_REDE_USER = Campo<TStringField>(CdsConfig, "SAT_REDE_USER", 100);
    CdsConfigSAT_REDE_LOGIN = Campo<TStringField>(CdsConfig, "SAT_REDE_LOGIN", 100);
    CdsConfigSAT_IMPRESSORA = Campo<TIntegerField>(CdsConfig, "SAT_IMPRESSORA");
    CdsConfigSAT_IMP_NOME = Campo<TStringField>(CdsConfig, "SAT_IMP_NOME", 100);
    CdsConfigSAT_IMP_PREVIEW = Campo<TStringField>(CdsConfig, "SAT_IMP_PREVIEW", 1);
    CdsConfigSAT_IMP_LARGURA = Campo<TIntegerField>(CdsConfig, "SAT_IMP_LARGURA");
    CdsConfigSAT_IMP_TOPO = Campo<TIntegerField>(CdsConfig, "SAT_IMP_TOPO");
    CdsConfigSAT_IMP_FUNDO = Campo<TIntegerField>(CdsConfig, "SAT_IMP_FUNDO");
    CdsConfigSAT_IMP_ESQUERDA = Campo<TIntegerField>(CdsConfig, "SAT_IMP_ESQUERDA");
    CdsConfigSAT_IMP_DIREITA = Campo<TIntegerField>(CdsConfig, "SAT_IMP_DIREITA");
    CdsConfigSAT_POS_MODELO = Campo<TIntegerField>(CdsConfig, "SAT_POS_MODELO");
    CdsConfigSAT_POS_PAGCODIGO = Campo<TIntegerField>(CdsConfig, "SAT_POS_PAGCODIGO");
    CdsConfigSAT_POS_PORTA = Campo<TStringField>(CdsConfig, "SAT_POS_PORTA", 100);
    CdsConfigSAT_POS_COLUNAS = Campo<TIntegerField>(CdsConfig, "SAT_POS_COLUNAS");
    CdsConfigSAT_POS_LINHAS = Campo<TIntegerField>(CdsConfig, "SAT_POS_LINHAS");
    CdsConfigSAT_POS_ESPACO = Campo<TIntegerField>(CdsConfig, "SAT_POS_ESPACO");
    CdsConfigSAT_QRCODE = Campo<TStringField>(CdsConfig, "SAT_QRCODE", 1);
    CdsConfigSAT_IMPUMALINHA = Campo<TStringField>(CdsConfig, "SAT_IMPUMALINHA", 1);
    CdsConfigSAT_EXT_RESUMIDO = Campo<TStringField>(CdsConfig, "SAT_EXT_RESUMIDO", 1);
    // DADOS_PDV
    CdsPDVCAIXA = Campo<TStringField>(CdsPDV, "CAIXA", 3, true);
    CdsPDVDESCRICAO = Campo<TStringField>(CdsPDV, "DESCRICAO", 50);
    CdsPDVSERIAL_ECF = Campo<TStringField>(CdsPDV, "SERIAL_ECF", 20);
    // Marked required, so CdsPDVNewRecord gives it a value. CAIXA is required too but gets no
    // default there, so whoever appends a terminal must fill it in.
    CdsPDVATIVO = Campo<TStringField>(CdsPDV, "ATIVO", 1, true);
    CdsPDVSINCRONIZADO = Campo<TStringField>(CdsPDV, "SINCRONIZADO", 1);
    CdsPDVLETRA_ADD = Campo<TStringField>(CdsPDV, "LETRA_ADD", 1);
    CdsPDVMODELO_ECF = Campo<TStringField>(CdsPDV, "MODELO_ECF", 20);
    CdsPDVTIPO_ECF = Campo<TStringField>(CdsPDV, "TIPO_ECF", 7);
    CdsPDVMARCA_ECF = Campo<TStringField>(CdsPDV, "MARCA_ECF", 20);
    CdsPDVVERSAO_ECF = Campo<TStringField>(CdsPDV, "VERSAO_ECF", 10);
    CdsPDVDATA_SB = Campo<TDateField>(CdsPDV, "DATA_SB");
    CdsPDVHORA_SB = Campo<TTimeField>(CdsPDV, "HORA_SB");
    CdsPDVIDEMPRESA = Campo<TIntegerField>(CdsPDV, "IDEMPRESA");

    // The handlers are attached after the fields are created because they use the field pointers
    // directly. They capture this, which is valid because the module owns the datasets that hold
    // them.
    CdsEmpresa->AfterScroll = [this](TDataSet* ds) { CdsEmpresaAfterScroll(ds); };
    CdsEmpresa->OnNewRecord = [this](TDataSet* ds) { CdsEmpresaNewRecord(ds); };
    CdsConfig->OnNewRecord = [this](TDataSet* ds) { CdsConfigNewRecord(ds); };
    // Attached to CdsPDV only. CdsPDVaux gets no handler here, so these defaults do not apply to a
    // row appended through it.
    CdsPDV->OnNewRecord = [this](TDataSet* ds) { CdsPDVNewRecord(ds); };
}

bool TDmPelgrum::Dados_Empresa()
{
    // The text is set again even though it equals the one given at creation, because
    // Dados_Empresa(int) may have left a where clause in the query.
    Prepara(CdsEmpresa, QryEmpresa, { QStringLiteral("select * from empresa") });
    return Abre(CdsEmpresa);
}

bool TDmPelgrum::Dados_Empresa(int fID)
{
    Prepara(
        CdsEmpresa, QryEmpresa, { QStringLiteral("select * from empresa"), QStringLiteral("where empresa.id = :pID") });
    // Bound after Prepara, since the pID parameter exists only once the text with the where clause
    // is in place.
    CdsEmpresa->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(fID);
    return Abre(CdsEmpresa);
}

// Also called by CdsEmpresaAfterScroll each time the current company changes, so an edit under way
// in CdsConfig should be saved before moving in CdsEmpresa.
bool TDmPelgrum::Dados_Config(int fID)
{
    // Closes dataset and query itself instead of calling Prepara because the SQL text does not
    // change. Both must be closed so that the next opening runs with the new pID and does not keep
    // the old rows.
    CdsConfig->Close();
    QryConfig->Close();
    CdsConfig->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(fID);
    // False means the company has no configuration row; the dataset is then open but empty.
    return Abre(CdsConfig);
}

bool TDmPelgrum::Dados_PDV()
{
    Prepara(CdsPDV, QryPDV, { QStringLiteral("select * from dados_pdv") });
    return Abre(CdsPDV);
}

// Leaves the shared query restricted to one terminal. A code that is not stored gives False and an
// empty dataset.
bool TDmPelgrum::Dados_PDV(const QString& pCaixa)
{
    Prepara(CdsPDV, QryPDV,
        { QStringLiteral("select * from dados_pdv"), QStringLiteral("where dados_pdv.caixa = :pCaixa") });
    CdsPDV->Params().ParamByName(QStringLiteral("pCaixa"))->SetAsString(pCaixa);
    return Abre(CdsPDV);
}

bool TDmPelgrum::Dados_PDVaux()
{
    // The shared query may hold a one-terminal text from Dados_PDV: this one is always all rows.
    Prepara(CdsPDVaux, QryPDV, { QStringLiteral("select * from dados_pdv") });
    return Abre(CdsPDVaux);
}

// Reloads CdsPDV with every terminal, so a single terminal opened before the call is no longer the
// current selection afterwards. The flag written here is the opposite of the "S" a new terminal
// starts with.
void TDmPelgrum::GravaPDVNaoSincronizado()
{
    // No terminals means nothing to mark, and the method ends without a message.
    if (!Dados_PDV())
        return;
    CdsPDV->First();
    while (!CdsPDV->Eof()) {
        CdsPDV->Edit();
        CdsPDVSINCRONIZADO->SetAsString(QStringLiteral("N"));
        // Each row is saved before the next is touched, so stopping midway leaves a partial
        // result. With three terminals and a failure on the second, the first is stored as "N",
        // the second keeps its old value and the third is never reached.
        if (!GravaAlteracoes(CdsPDV)) {
            // The failure was shown; the row is not left pending for a later save.
            CdsPDV->Cancel();
            return;
        }
        // Reached only after a successful save. The loop ends when this moves past the last row.
        CdsPDV->Next();
    }
}

// Looks at the key alone: the company and whether the purchase was cancelled are not part of the
// test, so a cancelled purchase with that key also gives True. A database error is not caught here
// and reaches the caller.
bool TDmPelgrum::VerificaExisteNFeChave(const QString& ChaveNFe)
{
    // The key comes from a document file: bound, never spliced into the text; typed wide, so that a
    // text longer than the column is simply not found.
    TSQLQuery qry;
    // A local query on the shared connection, so the check does not disturb the purchase the user
    // may have open in CdsCompras. It is destroyed on return.
    qry.SetSQLConnection(gConexao);
    qry.SQL().Add(QStringLiteral("select x.nota from compras x"));
    qry.SQL().Add(QStringLiteral("where x.chave_nfe = cast(:pChave as varchar(1000))"));
    qry.ParamByName(QStringLiteral("pChave"))->SetAsString(ChaveNFe);
    qry.Open();
    // Directly after opening, Eof is true only when no row came back, so one match is enough and
    // nothing needs to be read from it.
    return !qry.Eof();
}

void TDmPelgrum::CdsEmpresaAfterScroll(TDataSet*)
{
    // The answer is ignored on purpose of the flow here: a company without a configuration row
    // simply leaves CdsConfig empty.
    Dados_Config(CdsEmpresaID->AsInteger());
}

void TDmPelgrum::CdsEmpresaNewRecord(TDataSet*)
{
    // The id is assigned when the row is appended, not when it is saved, so it can be read at
    // once, as the last line of this method does.
    CdsEmpresaID->SetAsInteger(RetornaProximoID(QStringLiteral("EMPRESA")));
    CdsEmpresaCOD_ASSIN->SetAsInteger(0);
    CdsEmpresaCRT->SetAsInteger(0);
    CdsEmpresaPERFIL_PAFECF->SetAsString(QStringLiteral("N"));
    // The new company becomes the current one for the whole program from this moment, and
    // CdsConfigNewRecord falls back on this global when CdsEmpresa gives no id.
    gIDEmpresa = CdsEmpresaID->AsInteger();
}

// Gives defaults to some columns only. The others stay null, and CarregaDadosEmpresa reads a null
// as 0 or an empty text.
void TDmPelgrum::CdsConfigNewRecord(TDataSet*)
{
    // The id is read only when the company dataset is open; 0 stands for no company and sends the
    // next line to the global.
    const int empresa = CdsEmpresa->Active() ? CdsEmpresaID->AsInteger() : 0;
    // With CdsEmpresa open on company 5 the row belongs to 5. With it closed and gIDEmpresa at 3,
    // the row belongs to 3.
    CdsConfigID_EMPRESA->SetAsInteger(empresa > 0 ? empresa : gIDEmpresa);
    CdsConfigCADASTRAR_CHEQUES->SetAsString(QStringLiteral("N"));
    // The braced list takes a single element type, so every entry must be a TIntegerField pointer.
    // Mixing in a field of another class would not compile.
    for (TField* campo : { CdsConfigTELAVENDAPADRAO, CdsConfigTIPO_BUSCA_CLIENTE, CdsConfigEXIBIR,
             CdsConfigTIPO_EMPRESA, CdsConfigTIPODOC_PADRAO, CdsConfigTIPO_COMISSAO, CdsConfigNFE_VERSAODF })
        campo->SetAsInteger(0);
    // Kept out of the loop above because its default is 1 and not 0.
    CdsConfigTIPO_CALC_PERC->SetAsInteger(1);
    CdsConfigCONTROLAR_ESTCOMP->SetAsString(QStringLiteral("N"));
    CdsConfigPED_EDITAR_CLI->SetAsString(QStringLiteral("S"));
    CdsConfigATUALIZAR_PRECO->SetAsString(QStringLiteral("S"));
    // These seven flags start as "F", unlike the "S" and "N" used by the flags above, so a test on
    // them has to compare with the right letter.
    for (TField* campo : { CdsConfigCOMISSAO_INTEGRAL_SEG, CdsConfigCOMISSAO_INTEGRAL_TER,
             CdsConfigCOMISSAO_INTEGRAL_QUA, CdsConfigCOMISSAO_INTEGRAL_QUI, CdsConfigCOMISSAO_INTEGRAL_SEX,
             CdsConfigCOMISSAO_INTEGRAL_SAB, CdsConfigCOMISSAO_INTEGRAL_DOM })
        campo->SetAsString(QStringLiteral("F"));
}

void TDmPelgrum::CdsPDVNewRecord(TDataSet*)
{
    // Uses "T" while SINCRONIZADO on the same row uses "S" and "N"; the two letter pairs are not
    // interchangeable.
    CdsPDVATIVO->SetAsString(QStringLiteral("T"));
    // A new terminal starts as synchronised; GravaPDVNaoSincronizado later turns it to "N"
    // together with the others.
    CdsPDVSINCRONIZADO->SetAsString(QStringLiteral("S"));
}
