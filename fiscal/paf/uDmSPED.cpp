#include "fiscal/paf/uDmSPED.h"

#include "core/uDmFsc.h"
#include "core/uLibrary.h"
#include "fiscal/paf/uRotinas_EFD.h"
#include "fiscal/paf/uRotinas_PisCofins.h"
#include "platform/comp/FscValidador.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/ProgramFolder.h"

#include <QFileInfo>

TDmSPED* DmSPED = nullptr;

namespace {
const QString kSecaoSPED = QStringLiteral("SPED");
const QString kSecaoSenha = QStringLiteral("SENHA");
const QString kSecaoPC = QStringLiteral("SPEDPC");
const QString kSecaoRegime = QStringLiteral("REGIME_APURACAO");
} // namespace

TDmSPED::TDmSPED(TComponent* AOwner)
    : TComponent(AOwner)
{
    SetName(QStringLiteral("DmSPED"));
    DataModuleCreate();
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
    sTruncado = ini.ReadBool(kSecaoSPED, QStringLiteral("TRUNCADO"), false);
    sExibeEFD = ini.ReadBool(kSecaoSPED, QStringLiteral("EXIBE_EFD"), true);
    sExibeCont = ini.ReadBool(kSecaoSPED, QStringLiteral("EXIBE_CONT"), true);
    sSenhaAcesso = ini.ReadString(kSecaoSenha, QStringLiteral("PASSWORD"), QString());
    sCOD_VERPC = ini.ReadInteger(kSecaoPC, QStringLiteral("COD_VERPC"), 0);
    sSitEspecial = ini.ReadInteger(kSecaoPC, QStringLiteral("SITESPECIAL"), 0);
    sIndicadorPC = ini.ReadInteger(kSecaoPC, QStringLiteral("INDICADORPC"), 0);
    sTpEscrituracao = ini.ReadInteger(kSecaoPC, QStringLiteral("TPESCRITURACAO"), 0);
    sEscrituracao = ini.ReadInteger(kSecaoPC, QStringLiteral("ESCRITURACAO"), 0);
    sNatureza = ini.ReadInteger(kSecaoPC, QStringLiteral("NATUREZA"), 0);
    sIncidencia = ini.ReadInteger(kSecaoRegime, QStringLiteral("INCIDENCIA"), 0);
    sAproCred = ini.ReadInteger(kSecaoRegime, QStringLiteral("APROPRIACRED"), 0);
    sContrApur = ini.ReadInteger(kSecaoRegime, QStringLiteral("CONTROLEAPUR"), 0);
    sEscrApur = ini.ReadInteger(kSecaoRegime, QStringLiteral("ESCRITURAAPUR"), 0);
    ArqIni.reset();
    if (sSenhaAcesso.isEmpty())
        sSenhaAcesso = EmbaralhaTexto(SenhaPadrao(), cChaveSistema);
}

void TDmSPED::GravaIni()
{
    if (sSenhaAcesso.isEmpty())
        sSenhaAcesso = EmbaralhaTexto(SenhaPadrao(), cChaveSistema);
    const QString arquivo = ProgramFile(QStringLiteral("config.ini"));
    // It also holds the database password: a new one is born private.
    if (!QFileInfo::exists(arquivo))
        CriaArquivoPrivado(arquivo);
    ArqIni = std::make_unique<TIniFile>(arquivo);
    struct Fecha {
        std::unique_ptr<TIniFile>& ini;
        ~Fecha() { ini.reset(); }
    } fecha { ArqIni };
    TIniFile& ini = *ArqIni;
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
    ini.WriteBool(kSecaoSPED, QStringLiteral("EXIBE_EFD"), sExibeEFD);
    ini.WriteBool(kSecaoSPED, QStringLiteral("EXIBE_CONT"), sExibeCont);
    ini.WriteBool(kSecaoSPED, QStringLiteral("TRUNCADO"), sTruncado);
    ini.WriteString(kSecaoSenha, QStringLiteral("PASSWORD"), sSenhaAcesso);
    ini.WriteInteger(kSecaoPC, QStringLiteral("COD_VERPC"), sCOD_VERPC);
    ini.WriteInteger(kSecaoPC, QStringLiteral("SITESPECIAL"), sSitEspecial);
    ini.WriteInteger(kSecaoPC, QStringLiteral("INDICADORPC"), sIndicadorPC);
    ini.WriteInteger(kSecaoPC, QStringLiteral("TPESCRITURACAO"), sTpEscrituracao);
    ini.WriteInteger(kSecaoPC, QStringLiteral("ESCRITURACAO"), sEscrituracao);
    ini.WriteInteger(kSecaoPC, QStringLiteral("NATUREZA"), sNatureza);
    ini.WriteInteger(kSecaoRegime, QStringLiteral("INCIDENCIA"), sIncidencia);
    ini.WriteInteger(kSecaoRegime, QStringLiteral("APROPRIACRED"), sAproCred);
    ini.WriteInteger(kSecaoRegime, QStringLiteral("CONTROLEAPUR"), sContrApur);
    ini.WriteInteger(kSecaoRegime, QStringLiteral("ESCRITURAAPUR"), sEscrApur);
    ini.EndUpdate();
}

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
        v->SetTipoDocto(TFscValTipoDocto::docInscEst);
        v->SetDocumento(Inscricao);
        v->SetComplemento(UF);
        v->SetDocumento(v->Formatar());
        v->SetIgnorarChar(QStringLiteral("./-"));
        return v->Validar();
    } catch (...) {
        return false;
    }
}
