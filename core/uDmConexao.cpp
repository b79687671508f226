#include "core/uDmConexao.h"

#include "core/uLibrary.h"
#include "platform/db/Schema.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

TDmConexao* DmConexao = nullptr;

namespace {

const QString cSecao = QStringLiteral("DADOS");
const QString cUsuarioPadrao = QStringLiteral("SYSDBA");
const QString cSenhaPadrao = QStringLiteral("quiltdove");

QString CaminhoPadrao()
{
    return ProgramFile(QStringLiteral("Dados/DADOS.GDB"));
}

bool ArquivoDeTexto(const QString& arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return true; // unreadable: the INI reader's own rule (empty) applies
    return PareceTexto(f.readAll());
}

QString CaminhoPadraoV15()
{
    return ProgramFile(QStringLiteral("Dados/BASE.GDB"));
}

// The fixed parameters of both connections (dialect 3, read committed, waiting on locks and no
// commit retaining are the connection layer's own).
void Configura(TSQLConnection& conexao, const QString& banco, const QString& usuario, const QString& senha)
{
    conexao.Close();
    conexao.Params.Database = banco;
    conexao.Params.User_Name = usuario;
    conexao.Params.Password = senha;
    conexao.Params.RoleName = QStringLiteral("RoleName");
}

} // namespace

std::function<void()> TDmConexao::OnTerminaAplicacao = [] {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
};

TDmConexao::TDmConexao()
{
    DataModuleCreate();
}

TDmConexao::~TDmConexao()
{
    DataModuleDestroy();
}

void TDmConexao::DataModuleCreate()
{
    try {
        const QString arquivo = ProgramFile(QStringLiteral("config.ini"));
        if (!QFileInfo::exists(arquivo)) {
            CriaArquivoPrivado(arquivo); // it holds the database password
            ArqIni = std::make_unique<TIniFile>(arquivo);
            ArqIni->BeginUpdate(); // the four keys in one rewrite
            ArqIni->WriteString(cSecao, "PATH", CaminhoPadrao());
            ArqIni->WriteString(cSecao, "PATHV15", CaminhoPadraoV15());
            ArqIni->WriteString(cSecao, "USUARIO", cUsuarioPadrao);
            ArqIni->WriteString(cSecao, "SENHA", cSenhaPadrao);
            ArqIni->EndUpdate();
            ArqIni.reset();
        } else if (!ArquivoDeTexto(arquivo)) {
            // Its keys would all read as absent and the sale would go to the default database,
            // away from the books the operator configured.
            MessageDlg(QStringLiteral("O arquivo de configuração \"%1\" não é um arquivo de texto. Corrija-o ou "
                                      "apague-o para que seja criado de novo.")
                           .arg(QDir::toNativeSeparators(arquivo)),
                mtError, { mbOK });
            if (OnTerminaAplicacao)
                OnTerminaAplicacao();
            return;
        }
        ArqIni = std::make_unique<TIniFile>(arquivo);
        sPath = ArqIni->ReadString(cSecao, "PATH", CaminhoPadrao());
        sPathV15 = ArqIni->ReadString(cSecao, "PATHV15", CaminhoPadraoV15());
        sUser = ArqIni->ReadString(cSecao, "USUARIO", cUsuarioPadrao);
        sPass = ArqIni->ReadString(cSecao, "SENHA", cSenhaPadrao);
        ArqIni.reset();

        Configura(ConexaoDBX, sPath, sUser, sPass);
        ConexaoDBX.Open();
        CheckSchemaVersion(ConexaoDBX);
        gConexao = &ConexaoDBX;
    } catch (const ESchemaVersion& e) {
        // Nothing may touch a database of another schema: closed before the operator reads why.
        ConexaoDBX.Close();
        MessageDlg(e.Message(), mtError, { mbOK });
        if (OnTerminaAplicacao)
            OnTerminaAplicacao();
    } catch (const Exception& e) {
        ArqIni.reset();
        MessageDlg(QStringLiteral("Erro: ") + e.Message(), mtWarning, { mbOK });
        if (OnTerminaAplicacao)
            OnTerminaAplicacao();
    }
}

void TDmConexao::DataModuleDestroy()
{
    if (gConexao == &ConexaoDBX)
        gConexao = nullptr;
    ConexaoDBX.Close();
}

bool TDmConexao::ConectaBancoVORMAK()
{
    try {
        Configura(ConexaoVORMAK, sPathV15, sUser, sPass);
        ConexaoVORMAK.Open();
        return ConexaoVORMAK.Connected();
    } catch (const Exception& e) {
        ShowMessage(e.Message());
        return false;
    }
}
