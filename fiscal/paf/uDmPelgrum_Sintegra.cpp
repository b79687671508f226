// The Sintegra file of "Vendas do Período": the stored procedures' rows into the component's
// register lists, and the file written and signed.

#include "core/uDmAuxiliar.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "fiscal/paf/RegistrosPAFLeitura.h"
#include "platform/comp/FscEAD.h"
#include "platform/comp/FscSintegra.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Digits.h"

#include <QFile>
#include <functional>

namespace sintegra_dados {

bool AbreProcedimento(TSQLQuery* qry, const QString& sql, const std::function<void(TSQLQuery*)>& parametros)
{
    qry->Close();
    qry->SQL().Clear();
    qry->SQL().Add(sql);
    parametros(qry);
    qry->Open();
    return !qry->Eof();
}

bool AbrePeriodo(TSQLQuery* qry, const char* proc, TDateTime pDatai, TDateTime pDataf)
{
    return AbreProcedimento(qry,
        QStringLiteral("select * from %1(:pDatai, :pDataf, :pEmpresa)").arg(QLatin1String(proc)), [&](TSQLQuery* q) {
            q->ParamByName(QStringLiteral("pDatai"))->SetAsDate(DateOf(pDatai));
            q->ParamByName(QStringLiteral("pDataf"))->SetAsDate(DateOf(pDataf));
            q->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(gIDEmpresa);
        });
}

bool AbreDia(TSQLQuery* qry, const char* proc, TDateTime dia)
{
    return AbreProcedimento(qry, QStringLiteral("select * from %1(:pDataEmis)").arg(QLatin1String(proc)),
        [&](TSQLQuery* q) { q->ParamByName(QStringLiteral("pDataEmis"))->SetAsDate(DateOf(dia)); });
}

TFscSintegra& Sintegra()
{
    if (!DmFsc || !DmFsc->FscSintegra1)
        throw Exception(QStringLiteral("Componente do Sintegra não disponível."));
    return *DmFsc->FscSintegra1;
}

TRegistro75 Produto75(const QString& codigo, double aliquota, const QString& descricao, const QString& unidade)
{
    const TFscSintegra& s = Sintegra();
    TRegistro75 r;
    r.FCodigo = codigo;
    r.FAliquotaICMS = aliquota;
    r.FDataInicial = s.Registro10.FDataInicial;
    r.FDataFinal = s.Registro10.FDataFinal;
    r.FDescricao = descricao;
    r.FUnidade = unidade;
    return r;
}

} // namespace sintegra_dados

bool TDmAuxiliar::AbreDadosRegistro50(TDateTime pDatai, TDateTime pDataf)
{
    return sintegra_dados::AbrePeriodo(QryRegistros, "proc_registro_50", pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro51(TDateTime pDatai, TDateTime pDataf)
{
    return sintegra_dados::AbrePeriodo(QryRegistros, "proc_registro_51", pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro53(TDateTime pDatai, TDateTime pDataf)
{
    return sintegra_dados::AbrePeriodo(QryRegistros, "proc_registro_53", pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro54(TDateTime pDatai, TDateTime pDataf)
{
    return sintegra_dados::AbrePeriodo(QryRegistros, "proc_registro_54", pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro60M(TDateTime pDatai, TDateTime pDataf)
{
    return sintegra_dados::AbrePeriodo(QryRegistros, "proc_registro_60M", pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro60A(int Cd_Reg60m)
{
    return sintegra_dados::AbreProcedimento(QryRegAuxiliar,
        QStringLiteral("select * from proc_registro_60A(:pCdReg60m)"),
        [&](TSQLQuery* q) { q->ParamByName(QStringLiteral("pCdReg60m"))->SetAsInteger(Cd_Reg60m); });
}

bool TDmAuxiliar::AbreDadosRegistro60D(TDateTime DtaEmis)
{
    return sintegra_dados::AbreDia(QryRegAuxiliar1, "proc_registro_60d", DtaEmis);
}

bool TDmAuxiliar::AbreDadosRegistro60I(TDateTime DtaEmis)
{
    return sintegra_dados::AbreDia(QryRegAuxiliar1, "proc_registro_60i", DtaEmis);
}

bool TDmAuxiliar::AbreDadosRegistro60R(const QString& pNumSerie, TDateTime pDatai, TDateTime pDataf)
{
    return sintegra_dados::AbreProcedimento(QryRegAuxiliar1,
        QStringLiteral("select * from PROC_REGISTRO_60R(:pDatai, :pDataf, :pNumSerie)"), [&](TSQLQuery* q) {
            q->ParamByName(QStringLiteral("pDatai"))->SetAsDate(DateOf(pDatai));
            q->ParamByName(QStringLiteral("pDataf"))->SetAsDate(DateOf(pDataf));
            q->ParamByName(QStringLiteral("pNumSerie"))->SetAsString(pNumSerie);
        });
}

bool TDmAuxiliar::AbreDadosRegistro61(TDateTime pDatai, TDateTime pDataf)
{
    return sintegra_dados::AbrePeriodo(QryRegistros, "proc_registro_61", pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro61R(TDateTime pDatai, TDateTime pDataf)
{
    return sintegra_dados::AbrePeriodo(QryRegistros, "proc_registro_61R", pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro70(TDateTime pDatai, TDateTime pDataf)
{
    return sintegra_dados::AbrePeriodo(QryRegistros, "proc_registro_70", pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro71(TDateTime pDatai, TDateTime pDataf)
{
    return sintegra_dados::AbrePeriodo(QryRegistros, "proc_registro_71", pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro74(TDateTime pDtInvent)
{
    return sintegra_dados::AbreProcedimento(
        QryRegistros, QStringLiteral("select * from proc_registro_74(:pDtInvent,:pEmpresa)"), [&](TSQLQuery* q) {
            q->ParamByName(QStringLiteral("pDtInvent"))->SetAsDate(DateOf(pDtInvent));
            q->ParamByName(QStringLiteral("pEmpresa"))->SetAsInteger(gIDEmpresa);
        });
}

void TDmPelgrum::GerarRegistro10(
    TDateTime pDatai, TDateTime pDataf, const QString& pConvenio, const QString& pNatureza, const QString& pFinalidade)
{
    TRegistro10& r = sintegra_dados::Sintegra().Registro10;
    r.FCNPJ = SomenteDigitosASCII(CdsEmpresaCNPJ_CPF->AsString());
    r.FInscricao = SomenteDigitosASCII(CdsEmpresaINSCRICAO_RG->AsString());
    r.FRazaoSocial = CdsEmpresaRAZAO_SOCIAL->AsString();
    r.FCidade = CdsEmpresaCIDADE->AsString();
    r.FEstado = CdsEmpresaUF->AsString();
    r.FTelefone = CdsEmpresaTELEFONE->AsString();
    r.FDataInicial = DateOf(pDatai);
    r.FDataFinal = DateOf(pDataf);
    r.FCodigoConvenio = pConvenio;
    r.FNaturezaInformacoes = pNatureza;
    r.FFinalidadeArquivo = pFinalidade;
}

void TDmPelgrum::GerarRegistro11()
{
    TRegistro11& r = sintegra_dados::Sintegra().Registro11;
    r.FEndereco = CdsEmpresaENDERECO->AsString();
    r.FNumero = SomenteDigitosASCII(CdsEmpresaNUMERO->AsString());
    r.FComplemento = CdsEmpresaCOMPLEMENTO->AsString();
    r.FBairro = CdsEmpresaBAIRRO->AsString();
    r.FCep = CdsEmpresaCEP->AsString();
    r.FResponsavel = CdsEmpresaCONTATO->AsString();
    r.FTelefone = CdsEmpresaTELEFONE->AsString();
}

void TDmPelgrum::GerarRegistro50(TDateTime pDatai, TDateTime pDataf)
{
    Dados_Empresa(gIDEmpresa);
    const QString ufEmpresa = CdsEmpresaUF->AsString();
    if (!DmAuxiliar->AbreDadosRegistro50(pDatai, pDataf))
        return;
    TSQLQuery* q = DmAuxiliar->QryRegistros;
    for (; !q->Eof(); q->Next()) {
        TRegistro50 r;
        r.FCPFCNPJ = registros_paf::Txt(q, "CPFCNPJ");
        r.FInscricao = registros_paf::Txt(q, "INSCRICAO");
        r.FDataDocumento = registros_paf::Dt(q, "DATADOCUMENTO");
        r.FUF = registros_paf::Txt(q, "UF").trimmed().isEmpty() ? ufEmpresa : registros_paf::Txt(q, "UF");
        r.FModelo = registros_paf::Txt(q, "MODELO");
        r.FSerie = registros_paf::Txt(q, "SERIE");
        r.FNumero = registros_paf::Int(q, "NUMERO");
        r.FCfop = registros_paf::Txt(q, "CFOP");
        r.FEmissorDocumento = registros_paf::Txt(q, "EMISSORDOCUMENTO");
        r.FValorContabil = registros_paf::Num(q, "VALORCONTABIL");
        r.FBasedeCalculo = registros_paf::Num(q, "BASEDECALCULO");
        r.FIcms = registros_paf::Num(q, "ICMS");
        r.FIsentas = registros_paf::Num(q, "ISENTAS");
        r.FOutras = registros_paf::Num(q, "OUTRAS");
        r.FAliquota = registros_paf::Num(q, "ALIQUOTA");
        r.FSituacao = registros_paf::Txt(q, "SITUACAO");
        sintegra_dados::Sintegra().Registros50.push_back(r);
    }
    q->Close();
}

void TDmPelgrum::GerarRegistro51(TDateTime pDatai, TDateTime pDataf)
{
    if (!DmAuxiliar->AbreDadosRegistro51(pDatai, pDataf))
        return;
    TSQLQuery* q = DmAuxiliar->QryRegistros;
    for (; !q->Eof(); q->Next()) {
        TRegistro51 r;
        r.FCPFCNPJ = registros_paf::Txt(q, "CPFCNPJ");
        r.FInscricao = registros_paf::Txt(q, "INSCRICAO");
        r.FDataDocumento = registros_paf::Dt(q, "DATADOCUMENTO");
        r.FEstado = registros_paf::Txt(q, "UF");
        r.FSerie = registros_paf::Txt(q, "SERIE");
        r.FString = registros_paf::Txt(q, "NUMERO");
        r.FCfop = registros_paf::Txt(q, "CFOP");
        r.FValorContabil = registros_paf::Num(q, "VALORCONTABIL");
        r.FValorIpi = registros_paf::Num(q, "VALORIPI");
        r.FValorIsentas = registros_paf::Num(q, "ISENTAS");
        r.FValorOutras = registros_paf::Num(q, "OUTRAS");
        r.FSituacao = registros_paf::Txt(q, "SITUACAO");
        sintegra_dados::Sintegra().Registros51.push_back(r);
    }
    q->Close();
}

void TDmPelgrum::GerarRegistro53(TDateTime pDatai, TDateTime pDataf)
{
    if (!DmAuxiliar->AbreDadosRegistro53(pDatai, pDataf))
        return;
    TSQLQuery* q = DmAuxiliar->QryRegistros;
    for (; !q->Eof(); q->Next()) {
        TRegistro53 r;
        r.FCPFCNPJ = registros_paf::Txt(q, "CPFCNPJ");
        r.FInscricao = registros_paf::Txt(q, "INSCRICAO");
        r.FDataDocumento = registros_paf::Dt(q, "DATADOCUMENTO");
        r.FEstado = registros_paf::Txt(q, "UF");
        r.FModelo = registros_paf::Txt(q, "MODELO");
        r.FSerie = registros_paf::Txt(q, "SERIE");
        r.FString = registros_paf::Txt(q, "NUMERO");
        r.FCfop = registros_paf::Txt(q, "CFOP");
        r.FEmitente = registros_paf::Txt(q, "EMISSORDOCUMENTO");
        r.FBaseST = registros_paf::Num(q, "BASEDECALCULOST");
        r.FIcmsRetido = registros_paf::Num(q, "ICMSST");
        r.FDespesas = registros_paf::Num(q, "OUTRAS_DESP");
        r.FSituacao = registros_paf::Txt(q, "SITUACAO");
        sintegra_dados::Sintegra().Registros53.push_back(r);
    }
    q->Close();
}

void TDmPelgrum::GerarRegistro54(TDateTime pDatai, TDateTime pDataf)
{
    if (!DmAuxiliar->AbreDadosRegistro54(pDatai, pDataf))
        return;
    TSQLQuery* q = DmAuxiliar->QryRegistros;
    for (; !q->Eof(); q->Next()) {
        TRegistro54 r;
        r.FCPFCNPJ = registros_paf::Txt(q, "CPFCNPJ");
        r.FModelo = registros_paf::Txt(q, "MODELO");
        r.FSerie = registros_paf::Txt(q, "SERIE");
        r.FNumero = registros_paf::Int(q, "NUMERO");
        r.FCFOP = registros_paf::Txt(q, "CFOP");
        r.FCST = registros_paf::Txt(q, "CST");
        r.FNumeroItem = int(registros_paf::Int(q, "NUMEROITEM"));
        r.FCodigo = registros_paf::Txt(q, "CODIGO");
        r.FDescricao = registros_paf::Txt(q, "DESCRICAO");
        r.FQuantidade = registros_paf::Num(q, "QUANTIDADE");
        r.FValor = registros_paf::Num(q, "VALOR");
        r.FValorDescontoDespesa = registros_paf::Num(q, "VALORDESCONTO");
        r.FBasedeCalculo = registros_paf::Num(q, "BASEDECALCULO");
        r.FBaseST = registros_paf::Num(q, "BASEST");
        r.FValorIpi = registros_paf::Num(q, "VALORIPI");
        r.FAliquota = registros_paf::Num(q, "ALIQUOTA");
        sintegra_dados::Sintegra().Registros54.push_back(r);
        sintegra_dados::Sintegra().Registros75.push_back(
            sintegra_dados::Produto75(r.FCodigo, r.FAliquota, r.FDescricao, registros_paf::Txt(q, "UNIDADE")));
    }
    q->Close();
}

void TDmPelgrum::GerarRegistro60M(TDateTime pDatai, TDateTime pDataf, bool p60d, bool p60i, bool p60r)
{
    if (!DmAuxiliar->AbreDadosRegistro60M(pDatai, pDataf))
        return;
    QStringList impressoras; // a printer's 60R covers the whole period: once per printer
    TSQLQuery* q = DmAuxiliar->QryRegistros;
    for (; !q->Eof(); q->Next()) {
        TRegistro60M r;
        r.FEmissao = registros_paf::Dt(q, "EMISSAO");
        r.FNumSerie = registros_paf::Txt(q, "NUMSERIE");
        r.FNumOrdem = int(registros_paf::Int(q, "NUMORDEM"));
        r.FModeloDoc = registros_paf::Txt(q, "MODELODOC");
        r.FCooInicial = int(registros_paf::Int(q, "COOINICIAL"));
        r.FCooFinal = int(registros_paf::Int(q, "COOFINAL"));
        r.FCRZ = int(registros_paf::Int(q, "CRZ"));
        r.FCRO = int(registros_paf::Int(q, "CRO"));
        r.FVendaBruta = registros_paf::Num(q, "VENDABRUTA");
        r.FValorGT = registros_paf::Num(q, "VALORGT");
        sintegra_dados::Sintegra().Registros60M.push_back(r);
        GerarRegistro60A(int(registros_paf::Int(q, "CD_REGISTRO60M")));
        if (p60d)
            GerarRegistro60D(r.FEmissao);
        if (p60i)
            GerarRegistro60I(r.FEmissao);
        if (p60r && !impressoras.contains(r.FNumSerie)) {
            impressoras << r.FNumSerie;
            GerarRegistro60R(pDatai, pDataf, r.FNumSerie);
        }
    }
    q->Close();
}

void TDmPelgrum::GerarRegistro60A(int Cd_Reg60m)
{
    if (!DmAuxiliar->AbreDadosRegistro60A(Cd_Reg60m))
        return;
    const TSQLQuery* m = DmAuxiliar->QryRegistros;
    TSQLQuery* q = DmAuxiliar->QryRegAuxiliar;
    for (; !q->Eof(); q->Next())
        sintegra_dados::Sintegra().Registros60A.push_back({ registros_paf::Dt(m, "EMISSAO"),
            registros_paf::Txt(m, "NUMSERIE"), registros_paf::Txt(q, "STALIQUOTA"), registros_paf::Num(q, "VALOR") });
    q->Close();
}

void TDmPelgrum::GerarRegistro60D(TDateTime DtaEmis)
{
    if (!DmAuxiliar->AbreDadosRegistro60D(DtaEmis))
        return;
    const TSQLQuery* m = DmAuxiliar->QryRegistros;
    TSQLQuery* q = DmAuxiliar->QryRegAuxiliar1;
    for (; !q->Eof(); q->Next()) {
        TRegistro60D r;
        r.FEmissao = registros_paf::Dt(m, "EMISSAO");
        r.FNumSerie = registros_paf::Txt(m, "NUMSERIE");
        r.FCodigo = registros_paf::Txt(q, "CODIGO");
        r.FQuantidade = registros_paf::Num(q, "QUANTIDADE");
        r.FValor = registros_paf::Num(q, "VALOR");
        r.FBaseDeCalculo = registros_paf::Num(q, "BASEDECALCULO");
        r.FStAliquota = registros_paf::Txt(q, "STALIQUOTA");
        r.FValorIcms = registros_paf::Num(q, "VALORICMS");
        sintegra_dados::Sintegra().Registros60D.push_back(r);
        sintegra_dados::Sintegra().Registros75.push_back(sintegra_dados::Produto75(r.FCodigo,
            registros_paf::Num(q, "PERC_ICMS"), registros_paf::Txt(q, "DESCRICAO"), registros_paf::Txt(q, "UNIDADE")));
    }
    q->Close();
}

void TDmPelgrum::GerarRegistro60I(TDateTime DtaEmis)
{
    if (!DmAuxiliar->AbreDadosRegistro60I(DtaEmis))
        return;
    const TSQLQuery* m = DmAuxiliar->QryRegistros;
    TSQLQuery* q = DmAuxiliar->QryRegAuxiliar1;
    for (; !q->Eof(); q->Next()) {
        TRegistro60I r;
        r.FEmissao = registros_paf::Dt(m, "EMISSAO");
        r.FNumSerie = registros_paf::Txt(m, "NUMSERIE");
        r.FModeloDoc = registros_paf::Txt(m, "MODELODOC");
        r.FCupom = int(registros_paf::Int(q, "CUPOM"));
        r.FItem = int(registros_paf::Int(q, "ITEM"));
        r.FCodigo = registros_paf::Txt(q, "CODIGO");
        r.FQuantidade = registros_paf::Num(q, "QUANTIDADE");
        r.FValor = registros_paf::Num(q, "VALOR");
        r.FBaseDeCalculo = registros_paf::Num(q, "BASEDECALCULO");
        r.FStAliquota = registros_paf::Txt(q, "STALIQUOTA");
        r.FValorIcms = registros_paf::Num(q, "VALORICMS");
        sintegra_dados::Sintegra().Registros60I.push_back(r);
    }
    q->Close();
}

void TDmPelgrum::GerarRegistro60R(TDateTime pDatai, TDateTime pDataf, const QString& NumSerie)
{
    if (!DmAuxiliar->AbreDadosRegistro60R(NumSerie, pDatai, pDataf))
        return;
    TSQLQuery* q = DmAuxiliar->QryRegAuxiliar1;
    for (; !q->Eof(); q->Next()) {
        TRegistro60R r;
        r.FMesAno = registros_paf::Txt(q, "MESANO");
        r.FCodigo = registros_paf::Txt(q, "CODIGO");
        r.FQtd = registros_paf::Num(q, "QUANTIDADE");
        r.FValor = registros_paf::Num(q, "VALOR");
        r.FBaseDeCalculo = registros_paf::Num(q, "BASEDECALCULO");
        r.FAliquota = registros_paf::Txt(q, "STALIQUOTA");
        sintegra_dados::Sintegra().Registros60R.push_back(r);
    }
    q->Close();
}

void TDmPelgrum::GerarRegistro61(TDateTime pDatai, TDateTime pDataf)
{
    if (!DmAuxiliar->AbreDadosRegistro61(pDatai, pDataf))
        return;
    TSQLQuery* q = DmAuxiliar->QryRegistros;
    for (; !q->Eof(); q->Next()) {
        TRegistro61 r;
        r.FEmissao = registros_paf::Dt(q, "EMISSAO");
        r.FModelo = registros_paf::Txt(q, "MODELO");
        r.FSerie = registros_paf::Txt(q, "SERIE");
        r.FSubSerie = registros_paf::Txt(q, "SUBSERIE");
        r.FNumOrdemInicial = int(registros_paf::Int(q, "NUMORDEMINICIAL"));
        r.FNumOrdemFinal = int(registros_paf::Int(q, "NUMORDEMFINAL"));
        r.FValor = registros_paf::Num(q, "VALOR");
        r.FBaseDeCalculo = registros_paf::Num(q, "BASEDECALCULO");
        r.FValorIcms = registros_paf::Num(q, "VALORICMS");
        r.FIsentas = registros_paf::Num(q, "ISENTAS");
        r.FOutras = registros_paf::Num(q, "OUTRAS");
        r.FAliquota = registros_paf::Num(q, "ALIQUOTA");
        sintegra_dados::Sintegra().Registros61.push_back(r);
    }
    q->Close();
}

void TDmPelgrum::GerarRegistro61R(TDateTime pDatai, TDateTime pDataf)
{
    if (!DmAuxiliar->AbreDadosRegistro61R(pDatai, pDataf))
        return;
    TSQLQuery* q = DmAuxiliar->QryRegistros;
    for (; !q->Eof(); q->Next()) {
        TRegistro61R r;
        r.FMesAno = registros_paf::Txt(q, "MESANO");
        r.FCodigo = registros_paf::Txt(q, "CODIGO");
        r.FQtd = registros_paf::Num(q, "QTD");
        r.FValor = registros_paf::Num(q, "VALOR");
        r.FBaseDeCalculo = registros_paf::Num(q, "BASEDECALCULO");
        r.FAliquota = registros_paf::Num(q, "ALIQUOTA");
        sintegra_dados::Sintegra().Registros61R.push_back(r);
    }
    q->Close();
}

void TDmPelgrum::GerarRegistro70(TDateTime pDatai, TDateTime pDataf)
{
    if (!DmAuxiliar->AbreDadosRegistro70(pDatai, pDataf))
        return;
    TSQLQuery* q = DmAuxiliar->QryRegistros;
    for (; !q->Eof(); q->Next()) {
        TRegistro70 r;
        r.FCPFCNPJ = registros_paf::Txt(q, "CPFCNPJ");
        r.FInscricao = registros_paf::Txt(q, "INSCRICAO");
        r.FDataDocumento = registros_paf::Dt(q, "DATADOCUMENTO");
        r.FUF = registros_paf::Txt(q, "UF");
        r.FModelo = registros_paf::Txt(q, "MODELO");
        r.FSerie = registros_paf::Txt(q, "SERIE");
        r.FSubSerie = registros_paf::Txt(q, "SUBSERIE");
        r.FNumero = registros_paf::Int(q, "NUMERO");
        r.FCfop = registros_paf::Txt(q, "CFOP");
        r.FValorContabil = registros_paf::Num(q, "VALORCONTABIL");
        r.FBasedeCalculo = registros_paf::Num(q, "BASEDECALCULO");
        r.FIcms = registros_paf::Num(q, "ICMS");
        r.FIsentas = registros_paf::Num(q, "ISENTAS");
        r.FOutras = registros_paf::Num(q, "OUTRAS");
        r.FCifFobOutros = registros_paf::Txt(q, "CIFFOBOUTROS");
        r.FSituacao = registros_paf::Txt(q, "SITUACAO");
        sintegra_dados::Sintegra().Registros70.push_back(r);
    }
    q->Close();
}

void TDmPelgrum::GerarRegistro71(TDateTime pDatai, TDateTime pDataf)
{
    // The goods a transport document carried (taker, sender, the invoices) are not recorded
    // anywhere; a 71 of made-up values would be a false statement to the tax authority, so none
    // is added. The rows are only read.
    if (DmAuxiliar->AbreDadosRegistro71(pDatai, pDataf))
        DmAuxiliar->QryRegistros->Close();
}

void TDmPelgrum::GerarRegistro74(TDateTime pDtInvent)
{
    if (!DmAuxiliar->AbreDadosRegistro74(pDtInvent))
        return;
    TSQLQuery* q = DmAuxiliar->QryRegistros;
    for (; !q->Eof(); q->Next()) {
        if (registros_paf::Num(q, "QUANTIDADE") <= 0)
            continue;
        TRegistro74 r;
        r.FData = registros_paf::Dt(q, "DATA");
        r.FCodigo = registros_paf::Txt(q, "CODIGO");
        r.FQuantidade = registros_paf::Num(q, "QUANTIDADE");
        r.FValorProduto = registros_paf::Num(q, "VALORPRODUTO");
        r.FCodigoPosse = registros_paf::Txt(q, "CODIGOPOSSE");
        r.FCNPJPossuidor = registros_paf::Txt(q, "CNPJPOSSUIDOR");
        r.FInscricaoPossuidor = registros_paf::Txt(q, "INSCRICAOPOSSUIDOR");
        r.FUFPossuidor = registros_paf::Txt(q, "UFPOSSUIDOR");
        sintegra_dados::Sintegra().Registros74.push_back(r);
        sintegra_dados::Sintegra().Registros75.push_back(sintegra_dados::Produto75(r.FCodigo,
            registros_paf::Num(q, "ALIQUOTA"), registros_paf::Txt(q, "DESCRICAO"), registros_paf::Txt(q, "UNIDADE")));
    }
    q->Close();
}

void TDmPelgrum::GeraArquivoSintegra(const QString& fNomeArquivo, TDateTime pDatai, TDateTime pDataf)
{
    TFscSintegra& s = sintegra_dados::Sintegra();
    s.LimparRegistros();
    try {
        s.FileName = fNomeArquivo;
        s.VersaoValidador = TVersaoValidador::vv524;
        if (!Dados_Empresa(gIDEmpresa))
            throw Exception(QStringLiteral("Empresa %1 não encontrada.").arg(gIDEmpresa));
        GerarRegistro10(pDatai, pDataf, QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("1"));
        GerarRegistro11();
        GerarRegistro50(pDatai, pDataf);
        GerarRegistro54(pDatai, pDataf);
        GerarRegistro60M(pDatai, pDataf, true, true, true);
        GerarRegistro61(pDatai, pDataf);
        s.GeraArquivo();
        DmFsc->FscEAD1->AssinarArquivoComEAD(fNomeArquivo);
    } catch (...) {
        s.LimparRegistros();
        QFile::remove(fNomeArquivo);
        throw;
    }
}
