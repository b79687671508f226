// The fiscal-printer records of the main data module: the document log and the software-house
// record, with their openers.

#include "app/uDmPelgrum.h"
#include "app/uFuncoesPAFECF.h"
#include "app/uLibrary.h"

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

    CdsControleDoc->OnNewRecord = [this](TDataSet* ds) { CdsControleDocNewRecord(ds); };
    CdsDadosTecnicos->OnNewRecord = [this](TDataSet* ds) { CdsDadosTecnicosNewRecord(ds); };
}

bool TDmPelgrum::Dados_DocECF(int pID)
{
    Prepara(CdsControleDoc, QryControleDoc,
        { QStringLiteral("select * from controledocecf"), QStringLiteral("where controledocecf.id = :pID") });
    CdsControleDoc->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(pID);
    return Abre(CdsControleDoc);
}

bool TDmPelgrum::Dados_DocECF(TDateTime pDatai, TDateTime pDataf, const QString& pCaixa)
{
    // Dates and terminal are bound: the terminal comes from the operator or a file, and a date
    // written into the text would depend on the regional separator. The terminal is typed wide, so
    // that a text longer than the column is simply not found.
    QStringList sql { QStringLiteral("select * from controledocecf"),
        QStringLiteral("where controledocecf.data >= :pDatai"), QStringLiteral("and controledocecf.data <= :pDataf") };
    if (!pCaixa.isEmpty())
        sql << QStringLiteral("and controledocecf.caixa = cast(:pCaixa as varchar(1000))");
    Prepara(CdsControleDoc, QryControleDoc, sql);
    TParams& p = CdsControleDoc->Params();
    p.ParamByName(QStringLiteral("pDatai"))->SetAsDate(pDatai);
    p.ParamByName(QStringLiteral("pDataf"))->SetAsDate(pDataf);
    if (!pCaixa.isEmpty())
        p.ParamByName(QStringLiteral("pCaixa"))->SetAsString(pCaixa);
    return Abre(CdsControleDoc);
}

bool TDmPelgrum::Dados_DadosTecnicos()
{
    Prepara(CdsDadosTecnicos, QryDadosTecnicos, { QStringLiteral("select * from dados_tecnicos") });
    return Abre(CdsDadosTecnicos);
}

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
