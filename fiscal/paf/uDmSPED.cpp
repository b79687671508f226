/*
 * Supplies what the SPED files are built from: the company, its accountant, the customers and
 * suppliers of a period, and the settings kept in config.ini. The constructor builds the datasets
 * with their fields and then the two generator objects, which live until the module is destroyed.
 * Each data request sets the parameters of its dataset, opens it and returns the outcome, leaving
 * the rows in the dataset for the caller. Settings travel through members: they are loaded in one
 * go and written back in one go, so they should be loaded before a save. A separate check of state
 * registrations borrows the validator shared with the rest of the program.
 */
#include "fiscal/paf/uDmSPED.h"

#include "core/uDadosTrio.h"
#include "core/uDmFsc.h"
#include "core/uLibrary.h"
#include "fiscal/paf/uRotinasSPED.h"
#include "fiscal/paf/uRotinas_EFD.h"
#include "fiscal/paf/uRotinas_PisCofins.h"
#include "platform/comp/FscValidador.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/ProgramFolder.h"

#include <QFileInfo>

// Null until something assigns it; the constructor doesn't do so itself.
TDmSPED* DmSPED = nullptr;

namespace {
// The section names are shared by LeIni and GravaIni, so that a setting is looked for where it was
// written. Changing one would leave the values in existing files unread.
const QString kSecaoSPED = QStringLiteral("SPED");
const QString kSecaoSenha = QStringLiteral("SENHA");
const QString kSecaoPC = QStringLiteral("SPEDPC");
const QString kSecaoRegime = QStringLiteral("REGIME_APURACAO");
// The states whose ST revenue code the settings may hold (CODREC_XX).
const char* const kUFs[] = { "AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA", "PB",
    "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO" };
// Builds the key of one state, "CODREC_SP" for SP, the same way for reading, writing and deleting.
QString ChaveCodRec(const char* uf)
{
    return QStringLiteral("CODREC_") + QLatin1String(uf);
}
} // namespace

// The datasets come first and the generators after them; the create step is called directly here,
// as the destructor does with its counterpart.
TDmSPED::TDmSPED(TComponent* AOwner)
    : TComponent(AOwner)
{
    SetName(QStringLiteral("DmSPED"));
    CriaDados();
    DataModuleCreate();
}

// Sets up four groups of query, provider and dataset, then declares the typed fields of each
// dataset. Nothing is opened here: the parameters get their values in the Dados methods.
void TDmSPED::CriaDados()
{
    // The outer join keeps a company that has no configuration row yet; the columns from config,
    // ID_EMPRESA among them, are then null.
    CriaTrio(this, QStringLiteral("Empresa"), QStringLiteral("EMPRESA"),
        { QStringLiteral("select * from empresa"),
            QStringLiteral("left outer join config on empresa.id = config.id_empresa"),
            QStringLiteral("where empresa.id = :pCdEmp") },
        QryEmpresa, DspEmpresa, CdsEmpresa);
    CriaTrio(this, QStringLiteral("Contador"), QStringLiteral("CONTADOR"),
        { QStringLiteral("select * from contador"), QStringLiteral("where contador.id = :pCodigo") }, QryContador,
        DspContador, CdsContabil);
    // The group was created under the name Contador, so the dataset is renamed to agree with its
    // member.
    CdsContabil->SetName(QStringLiteral("CdsContabil"));
    // Customers come from the uncancelled, numbered sales with an authorised status, dated by
    // delivery. The status is part of the grouping, so a customer with 30 sales in one status
    // gives one row, but one with sales in two statuses gives two.
    CriaTrio(this, QStringLiteral("Clientes"), QStringLiteral("CONTATO"),
        { QStringLiteral("select c.id,c.nome,c.cnpj_cpf,c.insc_rg,c.codcidade,"),
            QStringLiteral("c.endereco,c.num_end,c.bairro_end,c.uf_end,p.status_nfe from pedido p"),
            QStringLiteral("left outer join contato c on c.id = p.idcliente"),
            QStringLiteral("where p.data_entrega between :pDatai and :pDataf"),
            QStringLiteral("and p.status_nfe in ") + rotinas_sped::ListaSqlStatusAutorizado(),
            QStringLiteral("and p.cancelado = 'N'"), QStringLiteral("and p.idempresa = :pEmpresa"),
            QStringLiteral("and p.numero_doc is not null"),
            QStringLiteral("group by c.id,c.nome,c.cnpj_cpf,c.insc_rg,c.codcidade,"),
            QStringLiteral("c.endereco,c.num_end,c.bairro_end,c.uf_end,p.status_nfe") },
        QryClientes, DspClientes, CdsClientes);
    // Mirrors the customer query on the purchases, with two differences: the date is that of
    // emission, and a purchase without any status is accepted too.
    CriaTrio(this, QStringLiteral("Fornecedor"), QStringLiteral("CONTATO"),
        { QStringLiteral("select c.id,c.nome,c.cnpj_cpf,c.insc_rg,c.codcidade,"),
            QStringLiteral("c.endereco,c.num_end,c.bairro_end,c.uf_end,cr.status_nfe from compras cr"),
            QStringLiteral("left outer join contato c on c.id = cr.idfornecedor"),
            QStringLiteral("where cr.data_emissao between :pDatai and :pDataf"),
            QStringLiteral("and (cr.status_nfe in %1 or cr.status_nfe is null)")
                .arg(rotinas_sped::ListaSqlStatusAutorizado()),
            QStringLiteral("and cr.cancelado = 'N'"), QStringLiteral("and cr.idempresa = :pEmpresa"),
            QStringLiteral("and cr.nota is not null"),
            QStringLiteral("group by c.id,c.nome,c.cnpj_cpf,c.insc_rg,c.codcidade,"),
            QStringLiteral("c.endereco,c.num_end,c.bairro_end,c.uf_end,cr.status_nfe") },
        QryFornecedor, DspFornecedor, CdsFornecedor);

    // EMPRESA with the key of its CONFIG row
    CampoPersistente<TIntegerField>(CdsEmpresa, "ID", 0, true);
    // Name and text size of each string column, in one table so that a new column needs only one
    // more pair.
    for (const auto& [nome, tamanho] :
        std::initializer_list<std::pair<const char*, int>> { { "RAZAO_SOCIAL", 50 }, { "ENDERECO", 30 },
            { "NUMERO", 10 }, { "COMPLEMENTO", 20 }, { "BAIRRO", 20 }, { "CIDADE", 20 }, { "UF", 2 }, { "CEP", 10 },
            { "CNPJ_CPF", 20 }, { "INSCRICAO_RG", 20 }, { "TELEFONE", 12 }, { "TELEFAX", 12 }, { "CONTATO", 50 },
            { "EMAIL", 200 }, { "SITE", 200 }, { "INSC_MUNIC", 20 }, { "FANTASIA", 50 }, { "COD_MUNICIPIO", 8 } })
        CampoPersistente<TStringField>(CdsEmpresa, nome, tamanho);
    CampoPersistente<TIntegerField>(CdsEmpresa, "IDCONTADOR");
    CampoPersistente<TIntegerField>(CdsEmpresa, "CRT");
    CampoPersistente<TStringField>(CdsEmpresa, "COD_SUFRAMA", 9);
    CampoPersistente<TIntegerField>(CdsEmpresa, "ID_EMPRESA");
    CampoPersistente<TIntegerField>(CdsEmpresa, "TIPO_EMPRESA");

    // CONTADOR
    CampoPersistente<TIntegerField>(CdsContabil, "ID", 0, true);
    // The sizes belong to the accountant's table: ENDERECO takes 300 characters here and 30 for
    // the company, so the two lists can't be merged.
    for (const auto& [nome, tamanho] :
        std::initializer_list<std::pair<const char*, int>> { { "CONTABILIDADE", 200 }, { "ENDERECO", 300 },
            { "END_NUM", 10 }, { "END_COMPL", 200 }, { "BAIRRO", 200 }, { "CIDADE", 200 }, { "UF", 2 }, { "CEP", 10 },
            { "COD_MUNICIPIO", 7 }, { "CNPJ", 20 }, { "REGISTRO", 4 }, { "CONTADOR", 200 }, { "FONE", 15 },
            { "FAX", 15 }, { "CPF_CONTADOR", 20 }, { "CRC_CONTADOR", 15 }, { "EMAIL", 200 }, { "SITE", 200 } })
        CampoPersistente<TStringField>(CdsContabil, nome, tamanho);

    // The period's customers and suppliers (CONTATO)
    for (TClientDataSet* cds : { CdsClientes, CdsFornecedor }) {
        // Both queries select the same columns, which lets them share this list. A column added
        // here has to be in both selects.
        CampoPersistente<TIntegerField>(cds, "ID");
        for (const auto& [nome, tamanho] : std::initializer_list<std::pair<const char*, int>> { { "NOME", 50 },
                 { "CNPJ_CPF", 20 }, { "INSC_RG", 20 }, { "CODCIDADE", 7 }, { "ENDERECO", 30 }, { "NUM_END", 10 },
                 { "BAIRRO_END", 20 }, { "UF_END", 2 }, { "STATUS_NFE", 3 } })
            CampoPersistente<TStringField>(cds, nome, tamanho);
    }
}

// Follows the order used by all the requests: prepare the group, bind the parameters, then open.
// The result is whatever AbreTrio reports.
bool TDmSPED::Dados_Empresa(int pCodEmpresa)
{
    PreparaTrio(CdsEmpresa, QryEmpresa);
    CdsEmpresa->Params().ParamByName(QStringLiteral("pCdEmp"))->SetAsInteger(pCodEmpresa);
    return AbreTrio(CdsEmpresa);
}

bool TDmSPED::Dados_Contador(int pCodigo)
{
    PreparaTrio(CdsContabil, QryContador);
    CdsContabil->Params().ParamByName(QStringLiteral("pCodigo"))->SetAsInteger(pCodigo);
    return AbreTrio(CdsContabil);
}

// The period is compared with the delivery date of the sales.
bool TDmSPED::Dados_Clientes(TDateTime pDatai, TDateTime pDataf, int pEmpresa)
{
    return AbrePeriodo(CdsClientes, QryClientes, pDatai, pDataf, pEmpresa);
}

// The period is compared with the emission date of the purchases.
bool TDmSPED::Dados_Fornecedores(TDateTime pDatai, TDateTime pDataf, int pEmpresa)
{
    return AbrePeriodo(CdsFornecedor, QryFornecedor, pDatai, pDataf, pEmpresa);
}

// Serves customers and suppliers alike because both queries name their parameters pDatai, pDataf
// and pEmpresa; a rename in one would break this.
bool TDmSPED::AbrePeriodo(TClientDataSet* Cds, TSQLQuery* Qry, TDateTime pDatai, TDateTime pDataf, int pEmpresa)
{
    PreparaTrio(Cds, Qry);
    // The notes are stamped with their time: the last day counts up to its end.
    Cds->Params().ParamByName(QStringLiteral("pDatai"))->SetAsDateTime(DateOf(pDatai));
    // A date is a whole number of days and a time a fraction of one, so the sum is 23:59:59.999 of
    // the last day. That suits the between of the queries, which includes its upper limit.
    Cds->Params()
        .ParamByName(QStringLiteral("pDataf"))
        ->SetAsDateTime(TDateTime(double(DateOf(pDataf)) + double(EncodeTime(23, 59, 59, 999))));
    Cds->Params().ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(pEmpresa);
    return AbreTrio(Cds);
}

TDmSPED::~TDmSPED()
{
    DataModuleDestroy();
}

void TDmSPED::DataModuleCreate()
{
    oSpedEFD = std::make_unique<TSPED_EFD>();
    oSpedPC = std::make_unique<TSPED_PC>();
}

void TDmSPED::DataModuleDestroy()
{
    oSpedEFD.reset();
    oSpedPC.reset();
}

// Loads every setting into its member, with a default for each key that is absent. The file object
// exists only during the call.
void TDmSPED::LeIni()
{
    ArqIni = std::make_unique<TIniFile>(ProgramFile(QStringLiteral("config.ini")));
    const TIniFile& ini = *ArqIni;
    sCOD_VER = ini.ReadInteger(kSecaoSPED, QStringLiteral("COD_VER"), 0);
    sCOD_FIN = ini.ReadInteger(kSecaoSPED, QStringLiteral("COD_FIN"), 0);
    sPERFIL = ini.ReadInteger(kSecaoSPED, QStringLiteral("PERFIL"), 0);
    sINDICADOR = ini.ReadInteger(kSecaoSPED, QStringLiteral("INDICADOR"), 0);
    sBUF_LINHA = ini.ReadString(kSecaoSPED, QStringLiteral("BUF_LINHA"), QStringLiteral("1000"));
    sBUF_NOTA = ini.ReadString(kSecaoSPED, QStringLiteral("BUF_NOTA"), QStringLiteral("1000"));
    sNOTA = ini.ReadString(kSecaoSPED, QStringLiteral("NOTA"), QStringLiteral("10"));
    sPATH = ini.ReadString(kSecaoSPED, QStringLiteral("PATH"), QStringLiteral("C:\\"));
    sCodRec = ini.ReadString(kSecaoSPED, QStringLiteral("CODREC"), QString());
    // Emptied first, so that a state whose key has gone from the file doesn't keep the code of an
    // earlier load. Only states with a non-blank code enter the map.
    sCodRecUF.clear();
    for (const char* uf : kUFs)
        if (const QString codigo = ini.ReadString(kSecaoSPED, ChaveCodRec(uf), QString()).trimmed(); !codigo.isEmpty())
            sCodRecUF.insert(QLatin1String(uf), codigo);
    sTruncado = ini.ReadBool(kSecaoSPED, QStringLiteral("TRUNCADO"), false);
    sExibeEFD = ini.ReadBool(kSecaoSPED, QStringLiteral("EXIBE_EFD"), true);
    sExibeCont = ini.ReadBool(kSecaoSPED, QStringLiteral("EXIBE_CONT"), true);
    sSenhaAcesso = ini.ReadString(kSecaoSenha, QStringLiteral("PASSWORD"), QString());
    sCOD_VERPC = ini.ReadInteger(kSecaoPC, QStringLiteral("COD_VERPC"), 0);
    {
        // Empty (or absent) is no special situation; a number, even 0, is the one the shop saved.
        const QString situacao = ini.ReadString(kSecaoPC, QStringLiteral("SITESPECIAL"), QString()).trimmed();
        // The flag is needed because toInt gives 0 both for "0" and for text it can't read. So ""
        // means no special situation, "0" is kept as 0, "2" as 2, and "abc" becomes
        // kSituacaoIlegivel.
        bool numero = false;
        const int valor = situacao.toInt(&numero);
        sSitEspecial = situacao.isEmpty() ? kSemSituacaoEspecial : numero ? valor : kSituacaoIlegivel;
    }
    // The only number here whose default is a named activity instead of 0.
    sIndicadorPC = ini.ReadInteger(kSecaoPC, QStringLiteral("INDICADORPC"), TSPED_PC::kAtividadeComercio);
    sContaReceita = ini.ReadString(kSecaoPC, QStringLiteral("CONTARECEITA"), QString()).trimmed();
    sContaCompras = ini.ReadString(kSecaoPC, QStringLiteral("CONTACOMPRAS"), QString()).trimmed();
    sTpEscrituracao = ini.ReadInteger(kSecaoPC, QStringLiteral("TPESCRITURACAO"), 0);
    sEscrituracao = ini.ReadInteger(kSecaoPC, QStringLiteral("ESCRITURACAO"), 0);
    sNatureza = ini.ReadInteger(kSecaoPC, QStringLiteral("NATUREZA"), 0);
    sIncidencia = ini.ReadInteger(kSecaoRegime, QStringLiteral("INCIDENCIA"), 0);
    sAproCred = ini.ReadInteger(kSecaoRegime, QStringLiteral("APROPRIACRED"), 0);
    sContrApur = ini.ReadInteger(kSecaoRegime, QStringLiteral("CONTROLEAPUR"), 0);
    sEscrApur = ini.ReadInteger(kSecaoRegime, QStringLiteral("ESCRITURAAPUR"), 0);
    // Releases the file before the password default is worked out, which needs nothing more from
    // it.
    ArqIni.reset();
    // The member holds the scrambled form, as the file does, so the default goes through
    // EmbaralhaTexto before it is stored.
    if (sSenhaAcesso.isEmpty())
        sSenhaAcesso = EmbaralhaTexto(SenhaPadrao(), cChaveSistema);
}

// Writes all members back to the keys LeIni reads; a setting added to one method must be added to
// the other. Members that were never loaded would replace what the file holds.
void TDmSPED::GravaIni()
{
    // Applies the same default as LeIni, so an empty password is never written.
    if (sSenhaAcesso.isEmpty())
        sSenhaAcesso = EmbaralhaTexto(SenhaPadrao(), cChaveSistema);
    const QString arquivo = ProgramFile(QStringLiteral("config.ini"));
    // It also holds the database password: a new one is born private.
    if (!QFileInfo::exists(arquivo))
        CriaArquivoPrivado(arquivo);
    // Opened only after the step above, so the file already exists with its private access when
    // the settings are written.
    ArqIni = std::make_unique<TIniFile>(arquivo);
    // Frees the file object on every way out, also when a write throws, so that none stays behind
    // in the member.
    struct Fecha {
        std::unique_ptr<TIniFile>& ini;
        ~Fecha() { ini.reset(); }
    } fecha { ArqIni };
    TIniFile& ini = *ArqIni;
    // Groups the writes up to EndUpdate; a new setting belongs between the two calls.
    ini.BeginUpdate();
    ini.WriteInteger(kSecaoSPED, QStringLiteral("COD_VER"), sCOD_VER);
    ini.WriteInteger(kSecaoSPED, QStringLiteral("COD_FIN"), sCOD_FIN);
    ini.WriteInteger(kSecaoSPED, QStringLiteral("PERFIL"), sPERFIL);
    ini.WriteInteger(kSecaoSPED, QStringLiteral("INDICADOR"), sINDICADOR);
    ini.WriteString(kSecaoSPED, QStringLiteral("BUF_LINHA"), sBUF_LINHA);
    ini.WriteString(kSecaoSPED, QStringLiteral("BUF_NOTA"), sBUF_NOTA);
    ini.WriteString(kSecaoSPED, QStringLiteral("NOTA"), sNOTA);
    ini.WriteString(kSecaoSPED, QStringLiteral("PATH"), sPATH);
    ini.WriteString(kSecaoSPED, QStringLiteral("CODREC"), sCodRec);
    // Walks the fixed list of states and not the map, so that cleared codes are noticed too. If SP
    // had a code and now has none, its CODREC_SP key is deleted instead of being left with the old
    // value; a state that never had one gets no empty key.
    for (const char* uf : kUFs) {
        const QString codigo = sCodRecUF.value(QLatin1String(uf)).trimmed();
        if (!codigo.isEmpty())
            ini.WriteString(kSecaoSPED, ChaveCodRec(uf), codigo);
        else if (ini.ValueExists(kSecaoSPED, ChaveCodRec(uf)))
            ini.DeleteKey(kSecaoSPED, ChaveCodRec(uf));
    }
    ini.WriteBool(kSecaoSPED, QStringLiteral("EXIBE_EFD"), sExibeEFD);
    ini.WriteBool(kSecaoSPED, QStringLiteral("EXIBE_CONT"), sExibeCont);
    ini.WriteBool(kSecaoSPED, QStringLiteral("TRUNCADO"), sTruncado);
    ini.WriteString(kSecaoSenha, QStringLiteral("PASSWORD"), sSenhaAcesso);
    ini.WriteInteger(kSecaoPC, QStringLiteral("COD_VERPC"), sCOD_VERPC);
    // A text that is no number stays as the shop typed it, for the refusal to point at.
    if (sSitEspecial == kSemSituacaoEspecial)
        ini.WriteString(kSecaoPC, QStringLiteral("SITESPECIAL"), QString());
    else if (sSitEspecial != kSituacaoIlegivel)
        ini.WriteInteger(kSecaoPC, QStringLiteral("SITESPECIAL"), sSitEspecial);
    ini.WriteInteger(kSecaoPC, QStringLiteral("INDICADORPC"), sIndicadorPC);
    ini.WriteString(kSecaoPC, QStringLiteral("CONTARECEITA"), sContaReceita);
    ini.WriteString(kSecaoPC, QStringLiteral("CONTACOMPRAS"), sContaCompras);
    ini.WriteInteger(kSecaoPC, QStringLiteral("TPESCRITURACAO"), sTpEscrituracao);
    ini.WriteInteger(kSecaoPC, QStringLiteral("ESCRITURACAO"), sEscrituracao);
    ini.WriteInteger(kSecaoPC, QStringLiteral("NATUREZA"), sNatureza);
    ini.WriteInteger(kSecaoRegime, QStringLiteral("INCIDENCIA"), sIncidencia);
    ini.WriteInteger(kSecaoRegime, QStringLiteral("APROPRIACRED"), sAproCred);
    ini.WriteInteger(kSecaoRegime, QStringLiteral("CONTROLEAPUR"), sContrApur);
    ini.WriteInteger(kSecaoRegime, QStringLiteral("ESCRITURAAPUR"), sEscrApur);
    ini.EndUpdate();
}

// Checks a state registration against the rules of the given state. False covers an invalid
// number, an unavailable validator and any failure on the way, so the caller can't tell them
// apart.
bool TDmSPED::Inscricao(const QString& Inscricao, const QString& UF)
{
    try {
        TFscValidador* v = DmFsc ? DmFsc->FscValidador1 : nullptr;
        if (!v)
            return false;
        // The shared validator goes back to what its other users set.
        const TFscValTipoDocto tipo = v->TipoDocto();
        const QString documento = v->Documento();
        const QString complemento = v->Complemento();
        const QString ignorar = v->IgnorarChar();
        // Holds copies of the four settings and puts them back when the block ends. That happens
        // after the result of Validar has been taken, and also when one of the calls throws.
        struct Restaura {
            TFscValidador* v;
            TFscValTipoDocto tipo;
            QString documento, complemento, ignorar;
            ~Restaura()
            {
                v->SetTipoDocto(tipo);
                v->SetDocumento(documento);
                v->SetComplemento(complemento);
                v->SetIgnorarChar(ignorar);
            }
        } restaura { v, tipo, documento, complemento, ignorar };
        // The type and the state are set before Formatar is called, because the layout of a
        // registration differs from state to state.
        v->SetTipoDocto(TFscValTipoDocto::docInscEst);
        v->SetDocumento(Inscricao);
        v->SetComplemento(UF);
        // The number is replaced by its formatted text, so the check runs on that form and not on
        // what was typed.
        v->SetDocumento(v->Formatar());
        // Names the punctuation of the formatted number as characters for the validator to ignore.
        v->SetIgnorarChar(QStringLiteral("./-"));
        return v->Validar();
    } catch (...) {
        // Nothing is allowed to escape: an exception of any type counts as not valid.
        return false;
    }
}
