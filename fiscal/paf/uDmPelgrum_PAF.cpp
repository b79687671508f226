// The fiscal-printer records of the main data module: reductions Z and their totalisers, the
// document log, the daily payment totals, the software-house record and the printer link, with
// their openers, their row signatures and the check of those signatures.

#include "core/uDadosUltimaZ.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/paf/RegistrosPAFLeitura.h"
#include "fiscal/paf/uDmPelgrum_BlocoX.h"
#include "fiscal/paf/uReducoesSPED.h"
#include "platform/comp/FscECF.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Clock.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <iterator>

// Sets up each table in the same order: CriaTrio first, then Campo for its columns, as Campo needs
// the dataset, and the event handlers last. The statements given here are starting ones; the
// Dados_ methods put their own in place through Prepara. A column added to a table needs its field
// here before the typed members can be used.
void TDmPelgrum::CriaDadosPAF()
{
    CriaTrio(QStringLiteral("ControleDoc"), QStringLiteral("CONTROLEDOCECF"),
        { QStringLiteral("select * from controledocecf"), QStringLiteral("where controledocecf.id = :pID") },
        QryControleDoc, DspControleDoc, CdsControleDoc);
    CriaTrio(QStringLiteral("DadosTecnicos"), QStringLiteral("DADOS_TECNICOS"),
        { QStringLiteral("select * from dados_tecnicos") }, QryDadosTecnicos, DspDadosTecnicos, CdsDadosTecnicos);

    // CONTROLEDOCECF
    CdsControleDocID = Campo<TIntegerField>(CdsControleDoc, "ID", 0, true);
    CdsControleDocCOO = Campo<TIntegerField>(CdsControleDoc, "COO");
    CdsControleDocGNF = Campo<TIntegerField>(CdsControleDoc, "GNF");
    CdsControleDocGRG = Campo<TIntegerField>(CdsControleDoc, "GRG");
    CdsControleDocCDC = Campo<TIntegerField>(CdsControleDoc, "CDC");
    CdsControleDocSIGLA = Campo<TStringField>(CdsControleDoc, "SIGLA", 2);
    CdsControleDocDATA = Campo<TSQLTimeStampField>(CdsControleDoc, "DATA");
    CdsControleDocHORA = Campo<TSQLTimeStampField>(CdsControleDoc, "HORA");
    CdsControleDocCAIXA = Campo<TStringField>(CdsControleDoc, "CAIXA", 4);
    CdsControleDocIDEMPRESA = Campo<TIntegerField>(CdsControleDoc, "IDEMPRESA", 0, true);
    // An MD5 digest written in hexadecimal has 32 characters, hence the size of every MD5REGISTRO
    // field.
    CdsControleDocMD5REGISTRO = Campo<TStringField>(CdsControleDoc, "MD5REGISTRO", 32);
    // DADOS_TECNICOS
    CdsDadosTecnicosID = Campo<TIntegerField>(CdsDadosTecnicos, "ID", 0, true);
    CdsDadosTecnicosEMPRESA = Campo<TStringField>(CdsDadosTecnicos, "EMPRESA", 100);
    CdsDadosTecnicosNR_LAUDO_TECNICO = Campo<TStringField>(CdsDadosTecnicos, "NR_LAUDO_TECNICO", 50);
    CdsDadosTecnicosCNPJ = Campo<TStringField>(CdsDadosTecnicos, "CNPJ", 36);
    CdsDadosTecnicosINSCEST = Campo<TStringField>(CdsDadosTecnicos, "INSCEST", 40);
    CdsDadosTecnicosINSCMUN = Campo<TStringField>(CdsDadosTecnicos, "INSCMUN", 40);
    CdsDadosTecnicosDENOMINACAO = Campo<TStringField>(CdsDadosTecnicos, "DENOMINACAO", 100);
    CdsDadosTecnicosPAFECF = Campo<TStringField>(CdsDadosTecnicos, "PAFECF", 40);
    CdsDadosTecnicosVERSAO = Campo<TStringField>(CdsDadosTecnicos, "VERSAO", 10);
    CdsDadosTecnicosMD5 = Campo<TStringField>(CdsDadosTecnicos, "MD5", 64);
    CdsDadosTecnicosVERSAO_ERPAFECF = Campo<TStringField>(CdsDadosTecnicos, "VERSAO_ERPAFECF", 10);
    CdsDadosTecnicosCONTATO = Campo<TStringField>(CdsDadosTecnicos, "CONTATO", 40);
    CdsDadosTecnicosENDERECO = Campo<TStringField>(CdsDadosTecnicos, "ENDERECO", 200);
    CdsDadosTecnicosTELEFONE = Campo<TStringField>(CdsDadosTecnicos, "TELEFONE", 30);
    CdsDadosTecnicosMD5REGISTRO = Campo<TStringField>(CdsDadosTecnicos, "MD5REGISTRO", 32);
    CdsDadosTecnicosNUMSERFAB = Campo<TStringField>(CdsDadosTecnicos, "NUMSERFAB", 20);
    CdsDadosTecnicosDATA_ESTOQUE = Campo<TSQLTimeStampField>(CdsDadosTecnicos, "DATA_ESTOQUE");
    CdsDadosTecnicosHORA_ESTOQUE = Campo<TSQLTimeStampField>(CdsDadosTecnicos, "HORA_ESTOQUE");
    CdsDadosTecnicosCIDADE = Campo<TStringField>(CdsDadosTecnicos, "CIDADE", 20);
    CdsDadosTecnicosUF = Campo<TStringField>(CdsDadosTecnicos, "UF", 2);
    CdsDadosTecnicosCEP = Campo<TStringField>(CdsDadosTecnicos, "CEP", 10);
    CdsDadosTecnicosEMAIL = Campo<TStringField>(CdsDadosTecnicos, "EMAIL", 100);
    CdsDadosTecnicosSWH_ASSINATURA = Campo<TStringField>(CdsDadosTecnicos, "SWH_ASSINATURA", 344);

    CriaTrio(QStringLiteral("60M"), QStringLiteral("REGISTRO60M"),
        { QStringLiteral("select * from registro60m"), QStringLiteral("where registro60m.id = :pID") }, Qry60M, Dsp60M,
        Cds60M);
    // Selected by the parent's key and not by its own, so the dataset holds all totalisers of one
    // reduction at a time.
    CriaTrio(QStringLiteral("60A"), QStringLiteral("REGISTRO60A"),
        { QStringLiteral("select * from registro60a"), QStringLiteral("where registro60a.id_reg60m = :pID60m") },
        Qry60A, Dsp60A, Cds60A);
    CriaTrio(QStringLiteral("RegistroA2"), QStringLiteral("PAF_REGISTRO_A2"),
        { QStringLiteral("select * from PAF_REGISTRO_A2 a"), QStringLiteral("where a.id = :pID") }, QryRegistroA2,
        DspRegistroA2, CdsRegistroA2);
    CriaTrio(QStringLiteral("ConfigECF"), QStringLiteral("CONFIG_PDV"), { QStringLiteral("select * from config_pdv") },
        QryConfigECF, DspConfigECF, CdsConfigECF);

    // REGISTRO60M
    Cds60MID = Campo<TIntegerField>(Cds60M, "ID", 0, true);
    Cds60MDATA_EMISSAO = Campo<TSQLTimeStampField>(Cds60M, "DATA_EMISSAO");
    Cds60MHORA_EMISSAO = Campo<TSQLTimeStampField>(Cds60M, "HORA_EMISSAO");
    Cds60MDATA_MOVIMENTO = Campo<TSQLTimeStampField>(Cds60M, "DATA_MOVIMENTO");
    Cds60MSERIAECF = Campo<TStringField>(Cds60M, "SERIAECF", 30);
    Cds60MCONTADOR_REINICIO = Campo<TIntegerField>(Cds60M, "CONTADOR_REINICIO");
    Cds60MCONTADOR_REDUCAO = Campo<TIntegerField>(Cds60M, "CONTADOR_REDUCAO");
    Cds60MCOO_INICIAL = Campo<TIntegerField>(Cds60M, "COO_INICIAL");
    Cds60MCOO_FINAL = Campo<TIntegerField>(Cds60M, "COO_FINAL");
    Cds60MVENDA_BRUTA = Campo<TFloatField>(Cds60M, "VENDA_BRUTA");
    Cds60MGRANDE_TOTAL = Campo<TFloatField>(Cds60M, "GRANDE_TOTAL");
    Cds60MCAIXA = Campo<TStringField>(Cds60M, "CAIXA", 3);
    Cds60MIDEMPRESA = Campo<TIntegerField>(Cds60M, "IDEMPRESA", 0, true);
    Cds60MMD5REGISTRO = Campo<TStringField>(Cds60M, "MD5REGISTRO", 32);
    Cds60MSINCRONIZADO = Campo<TStringField>(Cds60M, "SINCRONIZADO", 1);
    Cds60MAUTOMATICA = Campo<TStringField>(Cds60M, "AUTOMATICA", 1);
    // REGISTRO60A
    Cds60AID = Campo<TIntegerField>(Cds60A, "ID", 0, true);
    Cds60AID_REG60M = Campo<TIntegerField>(Cds60A, "ID_REG60M");
    Cds60AALIQUOTA_TRIB = Campo<TStringField>(Cds60A, "ALIQUOTA_TRIB", 20);
    Cds60ATOTALIZADOR = Campo<TFloatField>(Cds60A, "TOTALIZADOR");
    Cds60ACAIXA = Campo<TStringField>(Cds60A, "CAIXA", 3);
    Cds60AMD5REGISTRO = Campo<TStringField>(Cds60A, "MD5REGISTRO", 32);
    Cds60ADATA_EMISSAO = Campo<TSQLTimeStampField>(Cds60A, "DATA_EMISSAO");
    Cds60AHORA_EMISSAO = Campo<TSQLTimeStampField>(Cds60A, "HORA_EMISSAO");
    Cds60ADATA_MOVIMENTO = Campo<TSQLTimeStampField>(Cds60A, "DATA_MOVIMENTO");
    Cds60ASERIAECF = Campo<TStringField>(Cds60A, "SERIAECF", 30);
    Cds60ACONTADOR_REINICIO = Campo<TIntegerField>(Cds60A, "CONTADOR_REINICIO");
    Cds60ACONTADOR_REDUCAO = Campo<TIntegerField>(Cds60A, "CONTADOR_REDUCAO");
    // PAF_REGISTRO_A2
    CdsRegistroA2ID = Campo<TIntegerField>(CdsRegistroA2, "ID", 0, true);
    CdsRegistroA2DATA_MOVIMENTO = Campo<TDateField>(CdsRegistroA2, "DATA_MOVIMENTO");
    CdsRegistroA2DESCRICAO = Campo<TStringField>(CdsRegistroA2, "DESCRICAO", 25);
    CdsRegistroA2COD_TIPO = Campo<TIntegerField>(CdsRegistroA2, "COD_TIPO");
    CdsRegistroA2VALOR = Campo<TFMTBCDField>(CdsRegistroA2, "VALOR");
    CdsRegistroA2MD5REGISTRO = Campo<TStringField>(CdsRegistroA2, "MD5REGISTRO", 32);
    // CONFIG_PDV
    CdsConfigECFNUMSERIE = Campo<TStringField>(CdsConfigECF, "NUMSERIE", 30);
    CdsConfigECFPORTA = Campo<TStringField>(CdsConfigECF, "PORTA", 4);
    CdsConfigECFMODELO = Campo<TIntegerField>(CdsConfigECF, "MODELO");
    CdsConfigECFBAUDRATE = Campo<TIntegerField>(CdsConfigECF, "BAUDRATE");
    CdsConfigECFDATABITS = Campo<TIntegerField>(CdsConfigECF, "DATABITS");
    CdsConfigECFPARITY = Campo<TIntegerField>(CdsConfigECF, "PARITY");
    CdsConfigECFSTOPBITS = Campo<TIntegerField>(CdsConfigECF, "STOPBITS");
    CdsConfigECFHANDSHAKING = Campo<TIntegerField>(CdsConfigECF, "HANDSHAKING");
    CdsConfigECFHARDFLOW = Campo<TIntegerField>(CdsConfigECF, "HARDFLOW");
    CdsConfigECFSOFTFLOW = Campo<TIntegerField>(CdsConfigECF, "SOFTFLOW");

    CriaTrio(QStringLiteral("Reg61"), QStringLiteral("REGISTRO61"), { QStringLiteral("select * from registro61") },
        QryReg61, DspReg61, CdsReg61);
    CdsReg61ID = Campo<TIntegerField>(CdsReg61, "ID", 0, true);
    CdsReg61DATA_EMISSAO = Campo<TSQLTimeStampField>(CdsReg61, "DATA_EMISSAO");
    CdsReg61NUM_ORDEM = Campo<TStringField>(CdsReg61, "NUM_ORDEM", 10);
    CdsReg61SERIE = Campo<TStringField>(CdsReg61, "SERIE", 2);
    CdsReg61IDPRODUTO = Campo<TIntegerField>(CdsReg61, "IDPRODUTO");
    CdsReg61DESCRICAO = Campo<TStringField>(CdsReg61, "DESCRICAO", 50);
    CdsReg61MARCA = Campo<TStringField>(CdsReg61, "MARCA", 20);
    CdsReg61TIPO = Campo<TStringField>(CdsReg61, "TIPO", 20);
    CdsReg61MODELO = Campo<TStringField>(CdsReg61, "MODELO", 20);
    CdsReg61ESPECIE = Campo<TStringField>(CdsReg61, "ESPECIE", 20);
    CdsReg61QUANTIDADE = Campo<TFloatField>(CdsReg61, "QUANTIDADE");
    CdsReg61VALOR = Campo<TFloatField>(CdsReg61, "VALOR");
    CdsReg61TOTAL = Campo<TFloatField>(CdsReg61, "TOTAL");
    CdsReg61CAIXA = Campo<TStringField>(CdsReg61, "CAIXA", 3);
    CdsReg61IDEMPRESA = Campo<TIntegerField>(CdsReg61, "IDEMPRESA");
    CdsReg61ID_CLIENTE = Campo<TIntegerField>(CdsReg61, "ID_CLIENTE");
    CdsReg61CST = Campo<TStringField>(CdsReg61, "CST", 3);
    CdsReg61CFOP = Campo<TStringField>(CdsReg61, "CFOP", 4);
    CdsReg61BASE_ICMS = Campo<TFloatField>(CdsReg61, "BASE_ICMS");
    CdsReg61ALIQ_ICMS = Campo<TFloatField>(CdsReg61, "ALIQ_ICMS");
    CdsReg61VALOR_ICMS = Campo<TFloatField>(CdsReg61, "VALOR_ICMS");
    CdsReg61VALOR_PIS = Campo<TFloatField>(CdsReg61, "VALOR_PIS");
    CdsReg61VALOR_COFINS = Campo<TFloatField>(CdsReg61, "VALOR_COFINS");
    CdsReg61ID_BICO_PERDA = Campo<TIntegerField>(CdsReg61, "ID_BICO_PERDA");

    // OnNewRecord runs during Append, before the caller sets anything, so the values given there
    // are defaults the caller may overwrite. The handlers capture this module, which therefore has
    // to outlive the datasets' use.
    CdsReg61->OnNewRecord = [this](TDataSet* ds) { CdsReg61NewRecord(ds); };
    CdsControleDoc->OnNewRecord = [this](TDataSet* ds) { CdsControleDocNewRecord(ds); };
    CdsDadosTecnicos->OnNewRecord = [this](TDataSet* ds) { CdsDadosTecnicosNewRecord(ds); };
    Cds60M->OnNewRecord = [this](TDataSet* ds) { Cds60MNewRecord(ds); };
    Cds60A->OnNewRecord = [this](TDataSet* ds) { Cds60ANewRecord(ds); };
    CdsRegistroA2->OnNewRecord = [this](TDataSet* ds) { CdsRegistroA2NewRecord(ds); };
    // Signing is done in BeforePost, when the row has its final values; a signature made earlier
    // would not cover fields set after it. Reg61 and ConfigECF have no MD5REGISTRO field here and
    // get no such handler.
    Cds60M->BeforePost = [this](TDataSet* ds) { Cds60MBeforePost(ds); };
    Cds60A->BeforePost = [this](TDataSet* ds) { Cds60ABeforePost(ds); };
    CdsControleDoc->BeforePost = [this](TDataSet* ds) { CdsControleDocBeforePost(ds); };
    CdsDadosTecnicos->BeforePost = [this](TDataSet* ds) { CdsDadosTecnicosBeforePost(ds); };
    CdsRegistroA2->BeforePost = [this](TDataSet* ds) { CdsRegistroA2BeforePost(ds); };
}

// The document counters are copied from PAFECF as they stand at Append, so they must be up to date
// before the row is added.
void TDmPelgrum::CdsControleDocNewRecord(TDataSet*)
{
    CdsControleDocID->SetAsInteger(RetornaProximoID(QStringLiteral("CONTROLEDOCECF")));
    CdsControleDocIDEMPRESA->SetAsInteger(gIDEmpresa);
    CdsControleDocCOO->SetAsInteger(PAFECF->gCOO);
    CdsControleDocGNF->SetAsInteger(PAFECF->gGNF);
    CdsControleDocGRG->SetAsInteger(PAFECF->gGRG);
    CdsControleDocCDC->SetAsInteger(PAFECF->gCDC);
    CdsControleDocCAIXA->SetAsString(PAFECF->gCaixa);
}

void TDmPelgrum::CdsDadosTecnicosNewRecord(TDataSet*)
{
    CdsDadosTecnicosID->SetAsInteger(RetornaProximoID(QStringLiteral("DADOS_TECNICOS")));
}

// Dates, serial and totals are only starting values, which both the printer and the SPED routes
// replace. "N" in AUTOMATICA stays unless the caller says otherwise, as it does for reductions
// imported from a file. The COO and the reduction counters get no default and must be set by the
// caller.
void TDmPelgrum::Cds60MNewRecord(TDataSet*)
{
    Cds60MID->SetAsInteger(RetornaProximoID(QStringLiteral("REGISTRO60M")));
    Cds60MIDEMPRESA->SetAsInteger(gIDEmpresa);
    Cds60MDATA_EMISSAO->SetAsDateTime(Date());
    Cds60MHORA_EMISSAO->SetAsDateTime(Time());
    Cds60MDATA_MOVIMENTO->SetAsDateTime(Date());
    Cds60MCAIXA->SetAsString(PAFECF->gCaixa);
    Cds60MSERIAECF->SetAsString(PAFECF->gSerial);
    Cds60MVENDA_BRUTA->SetAsFloat(0);
    Cds60MGRANDE_TOTAL->SetAsFloat(0);
    Cds60MAUTOMATICA->SetAsString(QStringLiteral("N"));
}

// Day, serial and counters are not filled here; Cds60ABeforePost copies them from the reduction
// when the row is posted.
void TDmPelgrum::Cds60ANewRecord(TDataSet*)
{
    // A totaliser belongs to the reduction Cds60M stands on; without one it gets no key.
    if (!Cds60M->Active() || Cds60M->IsEmpty())
        return;
    Cds60AID->SetAsInteger(RetornaProximoID(QStringLiteral("REGISTRO60A")));
    Cds60AID_REG60M->SetAsInteger(Cds60MID->AsInteger());
    Cds60ACAIXA->SetAsString(PAFECF->gCaixa);
    Cds60ATOTALIZADOR->SetAsFloat(0);
}

void TDmPelgrum::CdsRegistroA2NewRecord(TDataSet*)
{
    CdsRegistroA2ID->SetAsInteger(RetornaProximoID(QStringLiteral("PAF_REGISTRO_A2")));
    CdsRegistroA2DATA_MOVIMENTO->SetAsDateTime(Date());
}

// Series "D" and model "02" are the starting values of a manual consumer invoice; the terminal and
// the company are those of the running program.
void TDmPelgrum::CdsReg61NewRecord(TDataSet*)
{
    CdsReg61ID->SetAsInteger(RetornaProximoID(QStringLiteral("REGISTRO61")));
    CdsReg61IDEMPRESA->SetAsInteger(gIDEmpresa);
    CdsReg61DATA_EMISSAO->SetAsDateTime(Date());
    CdsReg61SERIE->SetAsString(QStringLiteral("D"));
    CdsReg61MODELO->SetAsString(QStringLiteral("02"));
    CdsReg61CAIXA->SetAsString(PAFECF->gCaixa);
}

// Any post, an edit of an old row included, puts SINCRONIZADO back to "N". The signature comes
// last so that it is computed on the row as it will be stored.
void TDmPelgrum::Cds60MBeforePost(TDataSet* DataSet)
{
    DataSet->FieldByName(QStringLiteral("SINCRONIZADO"))->SetAsString(QStringLiteral("N"));
    DataSet->FieldByName(QStringLiteral("MD5REGISTRO"))->SetAsString(GeraMD5Registro(DataSet));
}

// Repeats six columns of the reduction in each of its totalisers. They are read from the row
// Cds60M stands on at the moment of the post, so Cds60M must not be moved or reopened between
// appending a totaliser and posting it, or the row is stamped with another reduction's day and
// counters.
void TDmPelgrum::Cds60ABeforePost(TDataSet* DataSet)
{
    for (const char* campo :
        { "DATA_EMISSAO", "HORA_EMISSAO", "DATA_MOVIMENTO", "SERIAECF", "CONTADOR_REINICIO", "CONTADOR_REDUCAO" }) {
        const QString nome = QLatin1String(campo);
        TField* origem = Cds60M->FieldByName(nome);
        TField* destino = DataSet->FieldByName(nome);
        // A null stays null: copying it as a value could turn it into 0 or an empty text, which is
        // not the same content.
        if (origem->IsNull())
            destino->Clear();
        else
            destino->SetValue(origem->Value());
    }
    // Comes after the copying, so that the signature is made with the six columns in place.
    DataSet->FieldByName(QStringLiteral("MD5REGISTRO"))->SetAsString(GeraMD5Registro(DataSet));
}

// Recomputed at each post, so a row edited through this dataset keeps matching when
// VerificaMD5Registro checks it as kind 7.
void TDmPelgrum::CdsControleDocBeforePost(TDataSet* DataSet)
{
    DataSet->FieldByName(QStringLiteral("MD5REGISTRO"))->SetAsString(GeraMD5Registro(DataSet));
}

// This is the signature that kind 4 of VerificaMD5Registro compares, reading it through this same
// dataset.
void TDmPelgrum::CdsDadosTecnicosBeforePost(TDataSet* DataSet)
{
    DataSet->FieldByName(QStringLiteral("MD5REGISTRO"))->SetAsString(GeraMD5Registro(DataSet));
}

// GravaRegistroA2 changes the same row again and again during a day; each save passes here and
// renews the signature, which is checked as kind 10.
void TDmPelgrum::CdsRegistroA2BeforePost(TDataSet* DataSet)
{
    DataSet->FieldByName(QStringLiteral("MD5REGISTRO"))->SetAsString(GeraMD5Registro(DataSet));
}

// The SPED import passes 0 to get an open dataset without rows to append to. As in the other
// openers, Prepara sets the statement before the parameters are filled, because their names differ
// from one statement to the next.
bool TDmPelgrum::Dados_60M(int pID)
{
    Prepara(
        Cds60M, Qry60M, { QStringLiteral("select * from registro60m"), QStringLiteral("where registro60m.id = :pID") });
    Cds60M->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    return Abre(Cds60M);
}

// The reduction counter alone is not enough, as each printer counts its own reductions; counter
// and serial together name one reduction.
bool TDmPelgrum::Dados_60M(const QString& pNumSerie, int pCRZ)
{
    Prepara(Cds60M, Qry60M,
        { QStringLiteral("select * from registro60m r"), QStringLiteral("where r.contador_reducao = :pCRZ"),
            QStringLiteral("and r.seriaecf = cast(:pNumSerie as varchar(1000))") });
    Cds60M->Params().ParamByName(QStringLiteral("pCRZ"))->SetAsInteger(pCRZ);
    Cds60M->Params().ParamByName(QStringLiteral("pNumSerie"))->SetAsString(pNumSerie);
    return Abre(Cds60M);
}

// Works in two ways. With a pCRZ other than 0 it looks for that reduction of the current printer
// and ignores the period and the terminal. With 0 it takes the period: 1 to 31 March becomes from
// 1 March up to, but not including, 1 April.
bool TDmPelgrum::Dados_60M(TDateTime pDatai, TDateTime pDataf, const QString& pCaixa, int pCRZ)
{
    QStringList sql { QStringLiteral("select * from registro60m") };
    if (pCRZ != 0) {
        sql << QStringLiteral("where registro60m.contador_reducao = :pCRZ")
            << QStringLiteral("and registro60m.seriaecf = cast(:pNumSerie as varchar(1000))");
    } else {
        // The fiscal day is a timestamp: whole days, so a reduction stored with a time of day on
        // the last day is inside.
        sql << QStringLiteral("where registro60m.data_movimento >= :pDatai")
            << QStringLiteral("and registro60m.data_movimento < :pDiaSeguinte");
        // An empty pCaixa takes in every terminal. The same test is repeated where the parameters
        // are filled, and both must agree, since the parameter exists only when this line was
        // added.
        if (!pCaixa.isEmpty())
            sql << QStringLiteral("and registro60m.caixa = cast(:pCaixa as varchar(1000))");
        // GerarXMLReducao depends on this order: it writes the reductions one over the other, and
        // the latest has to come last.
        sql << QStringLiteral("order by registro60m.data_movimento, registro60m.contador_reducao");
    }
    Prepara(Cds60M, Qry60M, sql);
    TParams& p = Cds60M->Params();
    if (pCRZ != 0) {
        p.ParamByName(QStringLiteral("pCRZ"))->SetAsInteger(pCRZ);
        // The serial of the printer component comes first; the terminal's stored serial is used
        // only when there is no such component.
        p.ParamByName(QStringLiteral("pNumSerie"))
            ->SetAsString(DmFsc && DmFsc->FscECF1 ? DmFsc->FscECF1->NumSerie().trimmed() : PAFECF->gSerial);
    } else {
        p.ParamByName(QStringLiteral("pDatai"))->SetAsDate(DateOf(pDatai));
        p.ParamByName(QStringLiteral("pDiaSeguinte"))->SetAsDate(IncDay(DateOf(pDataf)));
        if (!pCaixa.isEmpty())
            p.ParamByName(QStringLiteral("pCaixa"))->SetAsString(pCaixa);
    }
    return Abre(Cds60M);
}

// New rows posted here take their day and counters from Cds60M, so a caller that adds totalisers
// opens both datasets on the same reduction.
bool TDmPelgrum::Dados_60A(int pID60m)
{
    Prepara(Cds60A, Qry60A,
        { QStringLiteral("select * from registro60a"), QStringLiteral("where registro60a.id_reg60m = :pID60m") });
    Cds60A->Params().ParamByName(QStringLiteral("pID60m"))->SetAsInteger(pID60m);
    return Abre(Cds60A);
}

// GravaRegistroA2 calls this with 0 when no row exists yet: the result is then false, and the
// dataset is open and empty, ready for Append.
bool TDmPelgrum::Dados_RegistroA2(int pID)
{
    Prepara(CdsRegistroA2, QryRegistroA2,
        { QStringLiteral("select * from PAF_REGISTRO_A2 a"), QStringLiteral("where a.id = :pID") });
    CdsRegistroA2->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    return Abre(CdsRegistroA2);
}

// DATA_MOVIMENTO is a plain date in this table, not a timestamp, so "between" already includes the
// whole last day and no next-day limit is needed as in Dados_60M. An error is shown to the user
// and does not reach the caller.
bool TDmPelgrum::Dados_RegistroA2(TDateTime pDatai, TDateTime pDataf)
{
    try {
        Prepara(CdsRegistroA2, QryRegistroA2,
            { QStringLiteral("select * from PAF_REGISTRO_A2 a"),
                QStringLiteral("where a.data_movimento between :pDatai and :pDataf") });
        CdsRegistroA2->Params().ParamByName(QStringLiteral("pDatai"))->SetAsDate(pDatai);
        CdsRegistroA2->Params().ParamByName(QStringLiteral("pDataf"))->SetAsDate(pDataf);
        CdsRegistroA2->Open();
    } catch (const Exception& e) {
        ShowMessage(e.Message());
    }
    // After a failed opening the dataset is inactive, so the caller gets the same false as for a
    // period without rows.
    return CdsRegistroA2->Active() && !CdsRegistroA2->IsEmpty();
}

bool TDmPelgrum::Dados_ConfigECF()
{
    Prepara(CdsConfigECF, QryConfigECF, { QStringLiteral("select * from config_pdv") });
    return Abre(CdsConfigECF);
}

// Limited to the terminal in use, while the Sintegra-style queries through AbreReg61 take the
// whole company.
bool TDmPelgrum::Dados_61(TDateTime pDatai, TDateTime pDataf)
{
    Prepara(CdsReg61, QryReg61,
        { QStringLiteral("select * from registro61"), QStringLiteral("where registro61.data_emissao >= :pDatai"),
            QStringLiteral("and registro61.data_emissao <= :pDataf"),
            QStringLiteral("and registro61.caixa = cast(:pCaixa as varchar(1000))") });
    TParams& p = CdsReg61->Params();
    p.ParamByName(QStringLiteral("pDatai"))->SetAsDate(pDatai);
    p.ParamByName(QStringLiteral("pDataf"))->SetAsDate(pDataf);
    p.ParamByName(QStringLiteral("pCaixa"))->SetAsString(PAFECF->gCaixa);
    return Abre(CdsReg61);
}

// Saves the order and then each of its items again without changing a field here, so that their
// post handlers run and the signatures are written anew. xAtMD5 is raised meanwhile, so other code
// can tell this pass from a real edit.
void TDmPelgrum::AjustarMD5Pedido(int IDPedido)
{
    xAtMD5 = true;
    // The destructor lowers the flag on every way out, an exception from a save included. It sets
    // false rather than the earlier value, so one call must not run inside another.
    struct Restaura {
        bool& flag;
        ~Restaura() { flag = false; }
    } restaura { xAtMD5 };
    // A missing order is not created by the edit.
    if (Dados_Pedido(IDPedido, 0)) {
        CdsPedidos->Edit();
        GravaAlteracoes(CdsPedidos);
    }
    // Runs whether or not the order was found; with no items the loop ends at once.
    Dados_PedidoItens(IDPedido);
    CdsPedidoItens->First();
    while (!CdsPedidoItens->Eof()) {
        CdsPedidoItens->Edit();
        GravaAlteracoes(CdsPedidoItens);
        CdsPedidoItens->Next();
    }
}

namespace {

// Nanoseconds added up since the last ZeraTempoVerificacao. Neither this total nor the depth
// counter is locked, so the checks are meant to run on one thread.
qint64 gTempoVerificacaoPAFNs = 0;

// The outermost check times itself; the query check called from the row check does not count twice.
class TMedeVerificacaoPAF {
public:
    TMedeVerificacaoPAF()
    {
        ++FProfundidade;
        FRelogio.start();
    }
    ~TMedeVerificacaoPAF()
    {
        // When Integra falls back to VerificaMD5Registro the depth goes to 2. The inner object
        // brings it back to 1 and adds nothing; the outer one brings it to 0 and adds the whole
        // span. Being done in a destructor, the count also stays right when a check throws.
        if (--FProfundidade == 0)
            gTempoVerificacaoPAFNs += FRelogio.nsecsElapsed();
    }

private:
    // Shared by all the objects, while each has its own clock; that is how an object knows it is
    // the outermost.
    static inline int FProfundidade = 0;
    QElapsedTimer FRelogio;
};

} // namespace

qint64 registros_paf::TempoVerificacaoNs()
{
    return gTempoVerificacaoPAFNs;
}

// Meant to be called between checks: one still running adds its full time when it ends, including
// the part before the reset.
void registros_paf::ZeraTempoVerificacao()
{
    gTempoVerificacaoPAFNs = 0;
}

// Computes the row's signature again and compares it with the stored one. For a row that stands
// alone pID is its key and pID1 is not used. For the child kinds pID is the parent and pID1 the
// row: kind 6 with 40 and 123 reads the totalisers of reduction 40 and checks the one whose ID is
// 123.
bool TDmPelgrum::VerificaMD5Registro(int pTipo, int pID, int pID1)
{
    const TMedeVerificacaoPAF medida;
    QString armazenado, calculado;
    // The software-house record is not looked up by key: both ids are ignored and the row that
    // Dados_DadosTecnicos opens is checked.
    if (pTipo == 4) {
        if (Dados_DadosTecnicos()) {
            armazenado = CdsDadosTecnicosMD5REGISTRO->AsString().trimmed();
            calculado = GeraMD5Registro(CdsDadosTecnicos).trimmed();
        }
        // Without the first test a missing record would pass, as both texts would be empty and
        // therefore equal.
        return !calculado.isEmpty() && armazenado == calculado;
    }
    // Maps each kind to its table and to the column pID is compared with. Kinds 2 and 3 lead to
    // the same product row; 4 is absent because it is answered above. A new signed table needs an
    // entry here.
    static const struct {
        int tipo;
        const char* tabela;
        const char* chave;
        bool filho; // rows of a parent; the one compared is pID1
    } kTipos[] = {
        { 0, "pedido", "id", false },
        { 1, "pedido_itens", "idpedido", true },
        { 2, "produtos", "id", false },
        { 3, "produtos", "id", false },
        { 5, "registro60m", "id", false },
        { 6, "registro60a", "id_reg60m", true },
        { 7, "controledocecf", "id", false },
        { 8, "pedido_formapag", "idpedido", true },
        { 9, "abastecimentos", "id", false },
        { 10, "paf_registro_a2", "id", false },
    };
    const auto* tipo
        = std::find_if(std::begin(kTipos), std::end(kTipos), [&](const auto& t) { return t.tipo == pTipo; });
    // A kind outside the table has no signature to compare and counts as intact, unlike a missing
    // row of a known kind, which fails below.
    if (tipo == std::end(kTipos))
        return true;
    const QString tabela = QLatin1String(tipo->tabela);
    // The columns selected are the ones GeraMD5Registro is given to work on. An order is read with
    // the list from ColunasAssinadasPedido, the other tables with all their columns.
    const QString colunas = pTipo == 0 ? ColunasAssinadasPedido(tabela) : QStringLiteral("*");
    auto qry = Consulta({ QStringLiteral("select ") + colunas + QStringLiteral(" from ") + tabela,
        QStringLiteral("where ") + tabela + QLatin1Char('.') + QLatin1String(tipo->chave)
            + QStringLiteral(" = :pID") });
    qry->ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    qry->Open();
    // The query returns all children of the parent; the loop walks to the one asked for. A child
    // that belongs to another parent is not among them, so the walk reaches the end and the check
    // fails.
    if (tipo->filho) {
        while (!qry->Eof() && qry->FieldByName(QStringLiteral("ID"))->AsInteger() != pID1)
            qry->Next();
    }
    // A missing row (or child) has nothing stored to match: it fails.
    if (qry->Eof())
        return false;
    // Both sides are trimmed, so blanks that pad the stored column do not make equal signatures
    // differ.
    armazenado = qry->FieldByName(QStringLiteral("MD5REGISTRO"))->AsString().trimmed();
    calculado = GeraMD5Registro(qry.get()).trimmed();
    qry->Close();
    return armazenado == calculado;
}

// Decides once for a whole set of rows how they will be checked. When the caller's dataset brings
// the signature with it, the rows are checked straight from that dataset, which spares a query per
// row. Without a dataset, for kind 4, or when sVerificaPorConsulta asks for it, FAssinatura stays
// empty and each row is queried.
registros_paf::TVerificaLinhas::TVerificaLinhas(TDmPelgrum* Dm, TDataSet* Linhas, int pTipo, int ColunasDaJuncao)
    : FDm(Dm)
    , FTipo(pTipo)
{
    const TMedeVerificacaoPAF medida;
    if (Linhas && !Dm->sVerificaPorConsulta && pTipo != 4) {
        FAssinatura.emplace(Linhas, ColunasDaJuncao);
        // Rows selected without a stored signature cannot be compared in place; dropping the
        // object sends Integra to the query.
        if (!FAssinatura->Armazenada())
            FAssinatura.reset();
    }
}

// With FAssinatura the ids are not used: the dataset given to the constructor must already stand
// on the row in question. On the other path only the ids matter. Callers should pass matching ids
// and position, so that both paths check the same row.
bool registros_paf::TVerificaLinhas::Integra(int pID, int pID1)
{
    const TMedeVerificacaoPAF medida;
    return FAssinatura ? FAssinatura->Confere() : FDm->VerificaMD5Registro(FTipo, pID, pID1);
}

// For a single row. In a loop it is better to keep one TVerificaLinhas, as this builds a new one
// at each call.
bool TDmPelgrum::RegistroIntegro(TDataSet* Linha, int pTipo, int pID, int pID1)
{
    return registros_paf::TVerificaLinhas(this, Linha, pTipo).Integra(pID, pID1);
}

namespace {

// The manual consumer invoices of the current company in the period (whole days).
bool AbreReg61(TSQLQuery* qry, const QStringList& sql, TDateTime pDatai, TDateTime pDataf)
{
    // The query is shared, so the earlier result is closed and its text removed before the new
    // statement goes in.
    qry->Close();
    qry->SQL().Clear();
    for (const QString& l : sql)
        qry->SQL().Add(l);
    // Any statement passed in must name pDatai, pDiaSeguinte and pEmpresa. The end is the midnight
    // after pDataf: for 31 March the rows stop before 1 April 00:00.
    qry->ParamByName(QStringLiteral("pDatai"))->SetAsDate(DateOf(pDatai));
    qry->ParamByName(QStringLiteral("pDiaSeguinte"))->SetAsDate(IncDay(DateOf(pDataf)));
    qry->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(gIDEmpresa);
    qry->Open();
    // The query is left open on its first row for the caller to read; the result only says whether
    // there is one.
    return !qry->Eof();
}

} // namespace

// One row per invoice: its items are summed, so lines of 10.00 and 5.50 give 15.50. The inner join
// leaves out invoices without a registered customer. The invoice number is a text and sorts as
// one, "10" before "9". The result stays in QryAux until something else uses that query.
bool TDmAuxiliar::AbreDadosReg61R4(TDateTime pDatai, TDateTime pDataf)
{
    return AbreReg61(QryAux,
        { QStringLiteral("select r.num_ordem,r.data_emissao,c.nome,c.cnpj_cpf,sum(r.total) as valor"),
            QStringLiteral("from registro61 r inner join contato c on c.id = r.id_cliente"),
            QStringLiteral("where r.data_emissao >= :pDatai and r.data_emissao < :pDiaSeguinte"),
            QStringLiteral("and r.idempresa = :pEmpresa"),
            QStringLiteral("group by r.num_ordem,r.data_emissao,c.nome,c.cnpj_cpf"),
            QStringLiteral("order by r.num_ordem") },
        pDatai, pDataf);
}

// One row per item, not per invoice. Ordering by r.id after the number keeps the items of an
// invoice together and in a fixed sequence. The unit comes from the product's record, so items
// without a product are left out.
bool TDmAuxiliar::AbreDadosReg61R5(TDateTime pDatai, TDateTime pDataf)
{
    return AbreReg61(QryAux,
        { QStringLiteral("select r.num_ordem,r.idproduto,r.descricao,r.quantidade,p.unidade,r.valor,"),
            QStringLiteral("r.total,r.cst,r.aliq_icms"),
            QStringLiteral("from registro61 r inner join produtos p on r.idproduto = p.id"),
            QStringLiteral("where r.data_emissao >= :pDatai and r.data_emissao < :pDiaSeguinte"),
            QStringLiteral("and r.idempresa = :pEmpresa"), QStringLiteral("order by r.num_ordem, r.id") },
        pDatai, pDataf);
}

// Day, description and type together identify a daily total. 0 stands both for no such row and for
// an error, which has been shown by then. Because it uses QryAux, a result another caller still
// has open there is lost.
int TDmAuxiliar::RetornaIDA2Movimento(TDateTime pData, const QString& pDescricao, int pCodTipo)
{
    try {
        QryAux->Close();
        QryAux->SQL().Clear();
        QryAux->SQL().Add(
            QStringLiteral("select x.id from paf_registro_a2 x where x.data_movimento = :pData and "
                           "x.descricao = cast(:pDescricao as varchar(1000)) and x.cod_tipo = :pCodTipo"));
        QryAux->ParamByName(QStringLiteral("pData"))->SetAsDate(pData);
        QryAux->ParamByName(QStringLiteral("pDescricao"))->SetAsString(pDescricao);
        QryAux->ParamByName(QStringLiteral("pCodTipo"))->SetAsInteger(pCodTipo);
        QryAux->Open();
        // The id is read before the query is closed, as its fields cannot be read afterwards.
        const int id = QryAux->Eof() ? 0 : QryAux->Fields(0)->AsInteger();
        QryAux->Close();
        return id;
    } catch (const Exception& e) {
        QryAux->Close();
        ShowMessage(e.Message());
        return 0;
    }
}

// Keeps a running total per description and type, adding or subtracting Valor in the row that is
// found, or starting a new one. The description and type are set only on a new row, since an
// existing one was found by them.
void TDmPelgrum::GravaRegistroA2(TDateTime DataMov, const QString& Descricao, int Cod_Tipo, double Valor, bool Somar)
{
    const int id = DmAuxiliar->RetornaIDA2Movimento(DataMov, Descricao, Cod_Tipo);
    if (Dados_RegistroA2(id)) {
        CdsRegistroA2->Edit();
    } else {
        CdsRegistroA2->Append();
        CdsRegistroA2DESCRICAO->SetAsString(Descricao);
        CdsRegistroA2COD_TIPO->SetAsInteger(Cod_Tipo);
    }
    // A new row or a null value counts as 0. With 100.00 stored, a Valor of 30.00 and Somar false
    // leave 70.00; without a stored value the same call gives -30.00.
    const double atual = CdsRegistroA2VALOR->IsNull() ? 0 : CdsRegistroA2VALOR->AsFloat();
    CdsRegistroA2VALOR->SetAsFloat(Somar ? atual + Valor : atual - Valor);
    GravaAlteracoes(CdsRegistroA2);
}

// The work is done by the stored procedure inside the database; nothing is returned, and no error
// is caught here.
void TDmPelgrum::GravaReducaoZNaoAutomatica()
{
    gConexao->ExecuteDirect(QStringLiteral("execute procedure proc_grava_redz_nao_automatica"));
}

// The counter is compared as a number, so "0042" and "42" find the same reduction. The SPED import
// uses this to skip what is already stored.
bool TDmPelgrum::VerificaReducaoZGravada(const QString& CRZ, const QString& NumSerie)
{
    const int crz = StrToInt(CRZ);
    auto qry = Consulta({ QStringLiteral("select r.data_emissao"), QStringLiteral("from registro60m r"),
        QStringLiteral("where r.contador_reducao = :pCRZ"),
        QStringLiteral("and r.seriaecf = cast(:pNumSerie as varchar(1000))") });
    qry->ParamByName(QStringLiteral("pCRZ"))->SetAsInteger(crz);
    qry->ParamByName(QStringLiteral("pNumSerie"))->SetAsString(NumSerie);
    qry->Open();
    return !qry->Eof();
}

// Gives the COO that follows the last one stored for this printer: after a reduction that ended at
// 1500 the result is "1501". It must be asked for before the new reduction's own last COO is
// stored.
QString TDmPelgrum::RetornaCOOInicialRegistro()
{
    // Each printer numbers its own COO: another printer's last reduction says nothing of this one.
    QString serie = PAFECF->gSerial;
    // An active printer tells its own serial, which takes precedence over the one in the
    // terminal's settings.
    if (DmFsc && DmFsc->FscECF1->Ativo())
        serie = DmFsc->FscECF1->NumSerie();
    auto qry = Consulta({ QStringLiteral("select max(m.coo_final) from registro60m m"),
        QStringLiteral("where m.seriaecf = cast(:pNumSerie as varchar(1000))") });
    qry->ParamByName(QStringLiteral("pNumSerie"))->SetAsString(serie.trimmed());
    qry->Open();
    // max() over no rows still returns one row, holding null, so the null test is what catches a
    // printer without reductions; the result is then "1".
    const int ultimo = qry->Eof() || qry->Fields(0)->IsNull() ? 0 : qry->Fields(0)->AsInteger();
    return QString::number(ultimo + 1);
}

void TDmPelgrum::GravaConfigECFBanco()
{
    // The table has no key, so the dataset cannot address its row: the first row (by its
    // database key) is written by a statement of its own, or a row is added.
    const bool existe = Dados_ConfigECF();
    // Both statements use the same ten parameter names, so the assignments below serve either one.
    // A column added to one must be added to the other.
    auto qry = existe
        ? Consulta({ QStringLiteral("update config_pdv set numserie = :pNumSerie, porta = :pPorta, modelo = :pModelo,"),
            QStringLiteral("baudrate = :pBaudRate, databits = :pDataBits, parity = :pParity, stopbits = :pStopBits,"),
            QStringLiteral("handshaking = :pHandShaking, hardflow = :pHardFlow, softflow = :pSoftFlow"),
            QStringLiteral("where rdb$db_key = (select first 1 c.rdb$db_key from config_pdv c)") })
        : Consulta({ QStringLiteral("insert into config_pdv (numserie, porta, modelo, baudrate, databits, parity,"),
            QStringLiteral("stopbits, handshaking, hardflow, softflow) values (:pNumSerie, :pPorta, :pModelo,"),
            QStringLiteral(":pBaudRate, :pDataBits, :pParity, :pStopBits, :pHandShaking, :pHardFlow, :pSoftFlow)") });
    qry->ParamByName(QStringLiteral("pNumSerie"))->SetAsString(PAFECF->gSerial);
    qry->ParamByName(QStringLiteral("pPorta"))->SetAsString(PAFECF->gPortaECF);
    qry->ParamByName(QStringLiteral("pModelo"))->SetAsInteger(PAFECF->gModeloECF);
    qry->ParamByName(QStringLiteral("pBaudRate"))->SetAsInteger(PAFECF->gBaudRateECF);
    qry->ParamByName(QStringLiteral("pDataBits"))->SetAsInteger(PAFECF->gDataBitsECF);
    qry->ParamByName(QStringLiteral("pParity"))->SetAsInteger(PAFECF->gParityECF);
    qry->ParamByName(QStringLiteral("pStopBits"))->SetAsInteger(PAFECF->gStopBitsECF);
    qry->ParamByName(QStringLiteral("pHandShaking"))->SetAsInteger(PAFECF->gHandShakingECF);
    // The two flow-control switches are kept in integer columns, as 1 or 0.
    qry->ParamByName(QStringLiteral("pHardFlow"))->SetAsInteger(PAFECF->gHardFlowECF ? 1 : 0);
    qry->ParamByName(QStringLiteral("pSoftFlow"))->SetAsInteger(PAFECF->gSoftFlowECF ? 1 : 0);
    try {
        // A failure is shown but not passed on, so the caller cannot tell it from a successful
        // write.
        qry->ExecSQL();
    } catch (const Exception& e) {
        ShowMessage(e.Message());
    }
    // The statement went past the dataset, so it is opened again to show what is now stored.
    Dados_ConfigECF();
}

// Reads one total out of a text of 14-character groups. Positions count from 1: position 2 starts
// at character 14, counting from 0, and a group "00000000012345" gives 123.45, as the last two
// digits are decimals.
double TDmPelgrum::RetornaTotalAliquota(int pPosicao)
{
    // Past the last whole group the trailing characters are read; nothing there reads as 0.
    const QString grupo = PAFECF->gTotalizadores.mid((pPosicao - 1) * 14, 14);
    bool ok = false;
    const double valor = grupo.trimmed().toDouble(&ok);
    return ok ? valor / 100 : 0;
}

// Copies the terminal's printer record into the p fields of PAFECF, which are separate from the g
// fields used for the printer in operation. When the terminal has no record the result is false
// and the p fields keep what they had.
bool TDmPelgrum::RetornaDadosImpressora(const QString& pCaixa)
{
    if (!Dados_PDV(pCaixa))
        return false;
    PAFECF->pLetraMFAds = CdsPDVLETRA_ADD->AsString();
    PAFECF->pMarcaECF = CdsPDVMARCA_ECF->AsString();
    PAFECF->pModeloECF = CdsPDVMODELO_ECF->AsString();
    PAFECF->pTipoECF = CdsPDVTIPO_ECF->AsString();
    PAFECF->pSerial = CdsPDVSERIAL_ECF->AsString();
    PAFECF->pVersao = CdsPDVVERSAO_ECF->AsString();
    // A date of 0 counts as missing, like a null one. Date and time are then filled with 8 and 6
    // blanks, the lengths of "yyyymmdd" and "hhnnss", so the width is the same either way. The
    // time depends on this test too: it is not read without a date.
    const bool semData = CdsPDVDATA_SB->IsNull() || CdsPDVDATA_SB->AsDateTime() == 0;
    PAFECF->pDataSP = semData ? QString(8, QLatin1Char(' '))
                              : FormatDateTime(QStringLiteral("yyyymmdd"), CdsPDVDATA_SB->AsDateTime());
    PAFECF->pHoraSP = semData ? QString(6, QLatin1Char(' '))
                              : FormatDateTime(QStringLiteral("hhnnss"), CdsPDVHORA_SB->AsDateTime());
    return true;
}

// Falls back to the model last loaded by RetornaDadosImpressora, both for a serial without a
// record and for a record with an empty model.
QString TDmPelgrum::RetornaModeloECF(const QString& NumSerie)
{
    auto qry = Consulta({ QStringLiteral("select d.modelo_ecf from dados_pdv d"),
        QStringLiteral("where d.serial_ecf = cast(:pSerial as varchar(1000))") });
    qry->ParamByName(QStringLiteral("pSerial"))->SetAsString(NumSerie);
    qry->Open();
    const QString modelo = qry->Eof() ? QString() : qry->Fields(0)->AsString();
    return modelo.isEmpty() ? PAFECF->pModeloECF : modelo;
}

// Finds the printer through the sale that carries this COO on that day; the terminal's own serial
// is the answer when there is no such sale or its serial is blank.
QString TDmPelgrum::RetornaSerialECF(int COO, TDateTime Data)
{
    auto qry = Consulta({ QStringLiteral("select p.numserieecf from pedido p"), QStringLiteral("where p.coo = :pCOO"),
        QStringLiteral("and p.data_entrega = :pData") });
    qry->ParamByName(QStringLiteral("pCOO"))->SetAsInteger(COO);
    qry->ParamByName(QStringLiteral("pData"))->SetAsDate(Data);
    qry->Open();
    const QString serie = qry->Eof() ? QString() : qry->Fields(0)->AsString();
    return serie.isEmpty() ? PAFECF->gSerial : serie;
}

// Reads a SPED file line by line, relying on its nesting: C400 names a printer, the C405 lines
// after it are its reductions, and the C420 lines after each of those are its totalisers. Only the
// current printer's new reductions are stored. A file that does not exist is not an error. Each
// row is saved as it is read, so those saved before a failure stay.
bool TDmPelgrum::GravaDadosReducaoArqSPED(const QString& pArquivo)
{
    if (!QFileInfo::exists(pArquivo))
        return true;
    try {
        Dados_60M(0);
        Dados_60A(0);
        QFile arquivo(pArquivo);
        if (!arquivo.open(QIODevice::ReadOnly))
            return false;
        const QString serieECF = DmFsc ? DmFsc->FscECF1->NumSerie().trimmed() : QString();
        QString serieAtual;
        bool reducaoNova = false; // the totalisers of a reduction already stored are not added again
        while (!arquivo.atEnd()) {
            QString linha = FromAnsi(arquivo.readLine());
            // readLine keeps the line ending, which may be one or two characters; it must not
            // become part of the last value.
            while (linha.endsWith(QLatin1Char('\n')) || linha.endsWith(QLatin1Char('\r')))
                linha.chop(1);
            const QString registro = RegistroLinhaSPED(linha);
            // The serial holds for all the following lines until the next C400.
            if (registro == QLatin1String("C400"))
                serieAtual = SerieC400(linha);
            // One file may describe several printers; the lines of the others are passed over
            // here, after the C400 test, which has to see every line.
            if (serieAtual != serieECF)
                continue;
            if (registro == QLatin1String("C405")) {
                const TReducaoSPED z = LeC405(linha);
                // Stays as set for all the C420 lines up to the next C405, so it decides for the
                // reduction and its totalisers together.
                reducaoNova = !VerificaReducaoZGravada(QString::number(z.CRZ), serieAtual);
                if (!reducaoNova)
                    continue;
                // Opened without rows again, so the previous reduction is no longer in the dataset
                // when the new one is added.
                Dados_60M(0);
                Cds60M->Append();
                Cds60MDATA_EMISSAO->SetAsDateTime(z.Data);
                Cds60MDATA_MOVIMENTO->SetAsDateTime(z.Data);
                Cds60MSERIAECF->SetAsString(serieAtual);
                Cds60MCONTADOR_REINICIO->SetAsInteger(z.CRO);
                Cds60MCONTADOR_REDUCAO->SetAsInteger(z.CRZ);
                // A C405 record carries the last COO of the day but not the first, so 0 is stored.
                Cds60MCOO_INICIAL->SetAsInteger(0);
                Cds60MCOO_FINAL->SetAsInteger(z.COOFinal);
                Cds60MGRANDE_TOTAL->SetAsFloat(z.GrandeTotal);
                Cds60MVENDA_BRUTA->SetAsFloat(z.VendaBruta);
                if (!GravaAlteracoes(Cds60M))
                    return false;
                // Opens the new reduction's own, still empty, set of totalisers. Cds60M remains on
                // that reduction, from which Cds60ANewRecord takes the key and Cds60ABeforePost
                // the day and counters.
                Dados_60A(Cds60MID->AsInteger());
            } else if (registro == QLatin1String("C420") && reducaoNova) {
                const TTotalizadorSPED t = LeC420(linha);
                Cds60A->Append();
                // Stored as the file writes it, for example "01T1800", not as the four digits a
                // printed reduction leaves; ClassificaTotalizadorZ reads both forms.
                Cds60AALIQUOTA_TRIB->SetAsString(t.Codigo);
                Cds60ATOTALIZADOR->SetAsFloat(t.Valor);
                if (!GravaAlteracoes(Cds60A))
                    return false;
            }
        }
        return true;
    } catch (const Exception&) {
        // No message is shown; the caller has only the result to go by.
        return false;
    }
}

namespace {

// The printer's text beside the program, replacing an older copy.
void GravaCopiaTexto(const QString& nome, const QString& texto)
{
    const QString arquivo = ProgramFile(nome);
    // The result is not looked at: the file may not exist yet, and one that cannot be replaced
    // fails at the opening below.
    QFile::remove(arquivo);
    QFile f(arquivo);
    // write returns -1 on failure. Throwing here makes GravaDadosUltimaReducaoZ give up before it
    // touches the database.
    if (!f.open(QIODevice::WriteOnly) || f.write(ToAnsi(texto)) < 0)
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo \"%1\"").arg(arquivo));
}

} // namespace

// Stores the printer's last reduction Z: reads its report, finds or adds the reduction's row,
// completes that row, replaces its totalisers and then writes the Bloco X files. It can be run
// again for the same reduction without doubling anything. The result is true only when the row and
// its totalisers were saved without an error on the way.
bool TDmPelgrum::GravaDadosUltimaReducaoZ(bool Automatica)
{
    bool resultado = true;
    try {
        if (!DmFsc)
            return false;
        TFscECF* ecf = DmFsc->FscECF1;
        const QString texto = ecf->GetDadosUltimaReducaoZ();
        // Written before the text is interpreted, so the copy remains even when reading the values
        // or storing them fails.
        GravaCopiaTexto(QStringLiteral("DadosUltimaReducaoZ.ini"), texto);
        const TIniTexto ini(texto);
        const TDadosUltimaZ z = LeDadosUltimaReducaoZ(ini);
        // A counter that is not a number throws here, before any row is added, and the outer
        // handler returns false.
        const int crz = StrToInt(z.NumCRZ);
        const int cro = StrToInt(z.NumCRO);
        const int cooFinal = StrToInt(z.NumCOO);
        // Asked for before the row is added. With 1500 as the last stored COO this gives 1501;
        // once this reduction is stored as ending at 1620, the same call would give 1621, which is
        // why a rerun does not use it.
        int cooInicial = StrToInt(RetornaCOOInicialRegistro());
        const QString serie = ecf->NumSerie();

        if (Dados_60M(serie, crz)) {
            // A rerun of this reduction: its first COO was found when it was first stored (the
            // printer's last stored COO is now this reduction's own last one).
            cooInicial = Cds60MCOO_INICIAL->AsInteger();
        } else {
            PAFECF->CapturaContadoresECF(cDocECF);
            // The new row is saved first with its key, serial and counters only. The edit further
            // down completes it, on the same path a rerun takes.
            Cds60M->Append();
            // The serial the reduction is found by is the printer's, whatever the terminal file says.
            Cds60MSERIAECF->SetAsString(serie);
            Cds60MCOO_INICIAL->SetAsInteger(cooInicial);
            Cds60MCONTADOR_REINICIO->SetAsInteger(cro);
            Cds60MCONTADOR_REDUCAO->SetAsInteger(crz);
            if (!GravaAlteracoes(Cds60M)) {
                MessageDlg(QStringLiteral("Erro ao inserir registrto 60. Verifique!!!"), mtError, { mbOK });
                // The failure is remembered, but the work goes on while the row is still in the
                // dataset, as the save below may yet succeed. The final result is false all the
                // same, and no Bloco X files are made.
                resultado = false;
                if (Cds60M->IsEmpty())
                    return false;
            }
        }

        // Common to a new row and a rerun: everything the report says is written again, except the
        // serial, by which the row was found.
        Cds60M->Edit();
        Cds60MDATA_EMISSAO->SetAsDateTime(z.DataHoraEmissao);
        Cds60MHORA_EMISSAO->SetAsDateTime(z.DataHoraEmissao);
        Cds60MDATA_MOVIMENTO->SetAsDateTime(z.DataMovimento);
        Cds60MCOO_INICIAL->SetAsInteger(cooInicial);
        Cds60MCOO_FINAL->SetAsInteger(cooFinal);
        Cds60MCONTADOR_REINICIO->SetAsInteger(cro);
        Cds60MCONTADOR_REDUCAO->SetAsInteger(crz);
        Cds60MVENDA_BRUTA->SetAsFloat(z.VendaBruta);
        Cds60MGRANDE_TOTAL->SetAsFloat(z.GrandeTotal);
        Cds60MAUTOMATICA->SetAsString(Automatica ? QStringLiteral("S") : QStringLiteral("N"));
        // Leaves before the totalisers are touched, so a stored set remains as it was.
        if (!GravaAlteracoes(Cds60M))
            return false;

        // A rerun replaces the reduction's totalisers instead of adding a second set. The old rows'
        // deletion and the new rows go in one save, so a failure leaves the stored set whole.
        Dados_60A(Cds60MID->AsInteger());
        try {
            // Delete moves to the next row by itself, so the loop asks only whether any is left.
            // The deletions wait in the dataset until the save.
            while (!Cds60A->IsEmpty())
                Cds60A->Delete();
            // Posts into the dataset without saving, so that all rows go to the database together.
            // Each Post runs Cds60ABeforePost, which copies the reduction's day and counters and
            // signs the row; Cds60M must stay on this reduction meanwhile.
            auto grava = [&](const QString& totalizador, double valor) {
                Cds60A->Append();
                Cds60AALIQUOTA_TRIB->SetAsString(totalizador);
                Cds60ATOTALIZADOR->SetAsFloat(valor);
                Cds60A->Post();
            };

            // The totals have to be read from the printer before the list of rates is walked; the
            // same holds for the two lists further down.
            ecf->LerTotaisAliquota();
            int i = 0;
            for (const TFscECFAliquota& a : ecf->Aliquotas()) {
                ++i;
                // Builds the name under which the report keeps the rate's total. A second rate of
                // 7.5 is formatted as 7.50, reduced to the digits 750 and padded to "0750", which
                // gives "02T0750". The number is the rate's place in the printer's list, so the
                // list must be walked in its own order.
                const QString chave = ZerosEsquerda(QString::number(i), 2) + QLatin1Char('T')
                    + ZerosEsquerda(SomenteNumeros(FormatFloat(QStringLiteral("0.00"), a.Aliquota)), 4);
                // Only the four digits after the "T" are stored, "0750" in that example; the
                // position is used just to find the value.
                grava(chave.mid(3, 4), ini.ReadFloat(QStringLiteral("Aliquotas"), chave));
            }

            double naoFiscal = 0;
            ecf->LerTotaisComprovanteNaoFiscal();
            for (const TFscECFComprovanteNaoFiscal& c : ecf->ComprovantesNaoFiscais())
                naoFiscal += c.Total;
            ecf->LerTotaisTotalizadoresNaoTributados();
            for (const TFscECFTotalizadorNaoTributado& t : ecf->TotalizadoresNaoTributados())
                naoFiscal += t.Total;
            // The report's cash supply and withdrawal stand in only when both lists add up to
            // exactly 0.
            if (naoFiscal == 0)
                naoFiscal = z.Suprimento + z.Sangria;

            // These seven rows are stored even when their value is 0, so a reduction with three
            // rates has ten totalisers. The texts must stay among those ClassificaTotalizadorZ
            // knows, since the fiscal files read the kind from them.
            grava(QStringLiteral("OPNF"), naoFiscal);
            grava(QStringLiteral("CANC"), z.Cancelamentos);
            grava(QStringLiteral("DESC"), z.Descontos);
            grava(QStringLiteral("AT"), z.Acrescimos);
            grava(QStringLiteral("F"), z.Substituicao);
            grava(QStringLiteral("N"), z.NaoTributado);
            grava(QStringLiteral("I"), z.Isencao);
            // Deletions and new rows go to the database in this one call.
            if (GravaAlteracoes(Cds60A)) {
                if (resultado) {
                    // The Bloco X files read other rows through these datasets: show the stored
                    // reduction again afterwards.
                    blocox::GravaArquivosBlocoX(*this, serie, z.DataMovimento);
                    Dados_60M(serie, crz);
                    Dados_60A(Cds60MID->AsInteger());
                }
                // The outcome of the Bloco X files is not part of the result: the reduction is
                // stored whether or not they could be written.
                return resultado;
            }
        } catch (...) {
            // A row refused before the save: nothing was written either.
        }
        // Nothing of the new set is stored; the dataset shows the stored one again.
        if (Cds60A->State() != TDataSetState::dsBrowse)
            Cds60A->Cancel();
        // Drops the deletions and the rows already posted, which brings the old rows back. A row
        // still being edited has to be cancelled first, as it is not yet among the pending
        // changes.
        Cds60A->CancelUpdates();
        MessageDlg(QStringLiteral("Erro ao inserir os totalizadores do registro 60. Verifique!!!"), mtError, { mbOK });
        return false;
    } catch (...) {
        // Covers everything before the totalisers, such as a printer that does not answer or a
        // report that cannot be read; no message is shown here.
        return false;
    }
}
