#include "core/uDmConexao.h"

#include "core/uLibrary.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/EngineLock.h"
#include "platform/db/Schema.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WaitWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ibase.h>
#include <sys/stat.h>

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

// A local database whose name is free: nothing there to open (not a name the system refuses).
bool BancoAusente(const QString& banco)
{
    if (banco.trimmed().isEmpty() || TSQLConnection::IsServerPath(banco))
        return false;
    struct stat st { };
    return ::stat(QFile::encodeName(banco).constData(), &st) != 0 && errno == ENOENT;
}

// Where the shop reads how to put its last backup back.
const QString cComoRestaurar = QStringLiteral("(o README do programa diz como, em \"Restoring a backup\")");

QString MensagemBancoAusente(const QString& banco)
{
    const QString arquivo = QDir::toNativeSeparators(banco);
    return QStringLiteral("O banco de dados \"%1\" não existe.\r\nSe ele existia e sumiu, restaure nesse caminho a "
                          "última cópia de segurança dele %2. Para começar um banco novo, crie-o com o programa "
                          "tivenco-initdb (\"tivenco-initdb %1\" cria um banco vazio; com --demo, o de demonstração, "
                          "que o ./run cria sozinho). Ou corrija o caminho na chave PATH da seção DADOS de config.ini. "
                          "Depois, abra o programa de novo.")
        .arg(arquivo, cComoRestaurar);
}

// A local database whose name is a folder: the engine would call it a file it cannot read.
bool PastaNoLugar(const QString& banco)
{
    if (banco.trimmed().isEmpty() || TSQLConnection::IsServerPath(banco))
        return false;
    struct stat st { };
    return ::stat(QFile::encodeName(banco).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString MensagemPastaNoLugar(const QString& banco)
{
    return QStringLiteral("O caminho do banco de dados \"%1\" é uma pasta, não um arquivo de banco de dados.\r\nSe "
                          "o banco de dados estava nesse caminho, tire a pasta de lá (ou dê outro nome a ela) e "
                          "restaure nesse caminho a última cópia de segurança do banco de dados %2; ou corrija o "
                          "caminho na chave PATH da seção DADOS de config.ini. Depois, abra o programa de novo.")
        .arg(QDir::toNativeSeparators(banco), cComoRestaurar);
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

// Told by the engine's codes.
QString TDmConexao::MensagemBancoInutilizavel(const Exception& e, const QString& banco, bool pAberto)
{
    const auto* fb = dynamic_cast<const EFirebirdError*>(&e);
    if (!fb)
        return QString();
    const QString arquivo = QDir::toNativeSeparators(banco);
    // Another process's engine holds the file: nothing is wrong with it.
    if (fb->HasCode(isc_already_opened))
        return QStringLiteral("O banco de dados \"%1\" está em uso por outro programa: feche-o antes e tente de "
                              "novo.\r\nO banco de dados local atende um programa de cada vez (outra cópia deste "
                              "programa, o tivenco-initdb, uma cópia de segurança em andamento). Nada foi alterado "
                              "nele.")
            .arg(arquivo);
    if (!pAberto && fb->HasCode(isc_io_open_err) && BancoAusente(banco))
        return MensagemBancoAusente(banco);
    if (!pAberto && PastaNoLugar(banco))
        return MensagemPastaNoLugar(banco);
    // Refused at the attach, the permission is the file's (later it would be a table's).
    if (!pAberto && fb->HasCode(isc_no_priv))
        return QStringLiteral("O banco de dados \"%1\" não pode ser gravado: o arquivo está somente para leitura ou "
                              "protegido contra alterações, e o programa precisa gravar nele.\r\nPeça ao "
                              "responsável técnico que libere a gravação do arquivo (permissão de escrita para o "
                              "usuário do programa, sem o atributo de imutável) e abra o programa de novo.")
            .arg(arquivo);
    if (fb->DiskFull())
        return DiskFullMessage(DatabaseFolder(banco));
    // A file that opened but whose pages cannot be read (cut short), or whose first page is no
    // database's (zeros, noise): damaged or no database.
    if (fb->HasCode(isc_bad_db_format)
        || (fb->HasCode(isc_io_error) && !fb->HasCode(isc_io_open_err) && !fb->HasCode(isc_io_create_err)
            && !fb->HasCode(isc_io_write_err)))
        return QStringLiteral("O banco de dados \"%1\" não pôde ser lido: o arquivo está incompleto (cortado), "
                              "danificado ou não é um banco de dados.\r\nRestaure a última cópia de segurança do "
                              "banco de dados nesse caminho %2, ou corrija o caminho na chave PATH da seção DADOS de "
                              "config.ini, e abra o programa de novo.")
            .arg(arquivo, cComoRestaurar);
    return QString();
}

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
    bool aberto = false;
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
        // Told before the engine's first use, which would make the data folder and answer in English.
        QString recusa = BancoAusente(sPath) ? MensagemBancoAusente(sPath)
            : PastaNoLugar(sPath)            ? MensagemPastaNoLugar(sPath)
                                             : QString();
        if (recusa.isEmpty()) {
            try {
                UseEngineLockFolderOf(sPath);
            } catch (const Exception& e) {
                recusa = e.Message();
            }
        }
        if (!recusa.isEmpty()) {
            MessageDlg(recusa, mtError, { mbOK });
            if (OnTerminaAplicacao)
                OnTerminaAplicacao();
            return;
        }
        // While another program of the database holds the engine's memory, the operator sees whom the
        // start waits for.
        std::unique_ptr<TWaitWindow> aguarde;
        RunEngineContact(
            sPath, [this] { ConexaoDBX.Open(); },
            [&aguarde](const QString& texto) {
                std::fprintf(stderr, "tivenco: %s\n", texto.toUtf8().constData());
                std::fflush(stderr);
                if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
                    return;
                if (!aguarde) {
                    aguarde = std::make_unique<TWaitWindow>();
                    aguarde->setObjectName(QStringLiteral("FrmAguardaBanco"));
                }
                aguarde->SetText(texto);
                aguarde->ShowNow();
            });
        aguarde.reset();
        aberto = true;
        if (BackEngineLockFiles() != 0) {
            // The disk filled since the check: the engine's files could not be backed.
            Desconecta();
            MessageDlg(EngineLockFilesFullMessage(sPath), mtError, { mbOK });
            if (OnTerminaAplicacao)
                OnTerminaAplicacao();
            return;
        }
        CheckSchemaVersion(ConexaoDBX);
        gConexao = &ConexaoDBX;
    } catch (const EEngineHung& e) {
        MessageDlg(e.Message(), mtError, { mbOK });
        // Closing the engine would wait on the same lock as the attachment left behind.
        std::_Exit(1);
    } catch (const ESchemaVersion& e) {
        // Nothing may touch a database of another schema: closed before the operator reads why.
        Desconecta();
        MessageDlg(e.Message(), mtError, { mbOK });
        if (OnTerminaAplicacao)
            OnTerminaAplicacao();
    } catch (const Exception& e) {
        ArqIni.reset();
        // Left open, the modules created next would each run on a connection no query may use.
        Desconecta();
        const QString mensagem = MensagemBancoInutilizavel(e, sPath, aberto);
        if (mensagem.isEmpty())
            MessageDlg(QStringLiteral("Erro: ") + e.Message(), mtWarning, { mbOK });
        else
            MessageDlg(mensagem, mtError, { mbOK });
        if (OnTerminaAplicacao)
            OnTerminaAplicacao();
    }
}

void TDmConexao::Desconecta()
{
    try {
        ConexaoDBX.Close();
    } catch (const Exception&) {
        // A file that cannot be read may fail its detach too: the connection is gone all the same.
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
