#include "core/uDmFsc.h"

#include "core/uLibrary.h"
#include "platform/comp/FscEAD.h"
#include "platform/comp/FscECF.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TDmFsc* DmFsc = nullptr;

TDmFsc::TDmFsc(TComponent* AOwner)
    : TComponent(AOwner)
{
    SetName(QStringLiteral("DmFsc"));
    // The published national table of fiscal-printer models and the federal NCM service.
    FscCNIEE1.URL = QStringLiteral("http://www.fazenda.mg.gov.br/empresas/ecf/files/Tabela_CNIEE.zip");
    FscNCMs1Layout.URL
        = QStringLiteral("https://portalunico.siscomex.gov.br/classif/api/publico/nomenclatura/download/json");
}

TDmFsc::~TDmFsc() = default;

QString TDmFsc::ArquivoChaveEAD()
{
    const QString padrao = QStringLiteral("chave_ead.pem");
    QString nome = TIniFile(ProgramFile(QStringLiteral("config.ini")))
                       .ReadString(QStringLiteral("EAD"), QStringLiteral("CHAVE"), padrao)
                       .trimmed();
    if (nome.isEmpty())
        nome = padrao;
    return QFileInfo(nome).isRelative() ? ProgramFile(nome) : nome;
}

void TDmFsc::FscEAD1GetChavePrivada(QByteArray& Chave)
{
    Chave.clear();
    const QString arquivo = ArquivoChaveEAD();
    QFile f(arquivo);
    if (!f.exists())
        throw Exception(QStringLiteral("Arquivo da chave EAD não encontrado: %1").arg(arquivo));
    // A private key others can read is not a secret any more.
    if (f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther))
        throw Exception(
            QStringLiteral("O arquivo da chave EAD deve ser legível somente pelo seu dono: %1").arg(arquivo));
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Não foi possível ler o arquivo da chave EAD: %1").arg(arquivo));
    QByteArray texto = f.read(64 * 1024);
    // Lines separated by CR LF, the text ending in a line break, and one more line break after it.
    texto.replace("\r\n", "\n");
    texto.replace('\n', "\r\n");
    if (!texto.endsWith("\r\n"))
        texto += "\r\n";
    Chave = texto + "\r\n";
    texto.fill('\0');
}

void TDmFsc::FscSAT1GetcodigoDeAtivacao(QByteArray& Chave)
{
    Chave = ToAnsi(sCodAtivacao);
}

void TDmFsc::FscSAT1GetsignAC(QByteArray& Chave)
{
    Chave = ToAnsi(sSwHAssinatura);
}

void TDmFsc::FscECF1Depois()
{
    // The date without the time of day, the time without fractions of a second.
    gDataDocECF = DateOf(FscECF1->DataHora());
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(FscECF1->DataHora(), h, m, s, ms);
    gHoraDocECF = EncodeTime(h, m, s, 0);
}

void TDmFsc::FscECF1ErrorSemPapel()
{
    try {
        ApplicationMessageBox(QStringLiteral("ECF Sem papel. Verifique!"), QString(), MB_OK);
    } catch (...) {
        // The printer operation reports its own failure; the notice is best effort.
    }
}

TFscECFEstado EstadoECF()
{
    return DmFsc && DmFsc->FscECF1 ? DmFsc->FscECF1->Estado() : TFscECFEstado::estNaoInicializada;
}
