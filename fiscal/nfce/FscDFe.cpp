/*
 * Keeps the component's settings and its SSL facade together: construction builds the settings
 * through a factory and copies their certificate and web-service values into the facade. Address
 * lookups parse the parameter lines into FPIniParams on first use, pick a section and a versioned
 * key, and may then take the version from the best schema file. Saving settles the folder, adds
 * the XML declaration when it is missing and puts the file in place in one step. A failure while
 * saving goes to GerarException, which offers the text to the log handler before it throws, so a
 * false result means that the handler took the error.
 */
#include "fiscal/nfce/FscDFe.h"

#include "fiscal/nfce/FscDFeArquivo.h"
#include "fiscal/nfce/FscDFeUtil.h"
#include "platform/mail/RUDaDozo.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

TFscDFe::TFscDFe(TComponent* AOwner)
    : TFscDFe(AOwner, [](TFscDFe* o) { return new TConfiguracoes(o); })
{
}

TFscDFe::TFscDFe(TComponent* AOwner, const TFabricaConfiguracoes& CreateConfiguracoes)
    : TFscComponent(AOwner)
    , FSSL(std::make_unique<TDFeSSL>())
{
    Inicializar(CreateConfiguracoes);
}

TFscDFe::~TFscDFe()
{
    // The settings reach the facade through their owner: free them first.
    delete FPConfiguracoes;
    // FSSL is a member, so it is destroyed after this body ends and still exists while the
    // settings are torn down.
    FPConfiguracoes = nullptr;
}

void TFscDFe::Inicializar(const TFabricaConfiguracoes& CreateConfiguracoes)
{
    // FSSL is already built by the initializer list at this point, so a settings object may reach
    // it through its owner.
    FPConfiguracoes = CreateConfiguracoes(this);
    FPConfiguracoes->SetName(QStringLiteral("Configuracoes"));
    FPConfiguracoes->SetSubComponent(true);

    TCertificadosConf* cert = FPConfiguracoes->Certificados();
    TWebServicesConf* ws = FPConfiguracoes->WebServices();
    // The facade holds copies of these values. They are taken once here, after the factory has
    // returned the finished settings.
    FSSL->SetArquivoPFX(cert->ArquivoPFX());
    FSSL->SetDadosPFX(cert->DadosPFX());
    FSSL->SetNumeroSerie(cert->NumeroSerie());
    FSSL->SetSenha(cert->Senha());
    FSSL->SetPastaCertificados(cert->PastaCertificados());
    FSSL->SetSenhaRepositorio(cert->SenhaRepositorio());
    FSSL->ArquivoCA = cert->ArquivoCA();
    FSSL->ProxyHost = ws->ProxyHost();
    FSSL->ProxyPort = ws->ProxyPort();
    FSSL->ProxyUser = ws->ProxyUser();
    FSSL->ProxyPass = ws->ProxyPass();
    FSSL->TimeOut = ws->TimeOut();
    FSSL->SetSSLLib(FPConfiguracoes->Geral()->SSLLib());
    // During construction this call reaches the version in TFscDFe itself, because the derived
    // part of the object does not exist yet.
    FSSL->NameSpaceURI = GetNameSpaceURI();
}

QString TFscDFe::NomeServicoToNomeSchema(const QString&) const
{
    // An empty name tells LerServicoDeParams to skip the schema lookup; a derived component
    // overrides this to have schema files decide the version.
    return {};
}

// --- the service-address table ----------------------------------------------------------------

namespace {

QString VersaoComoTexto(double Versao)
{
    // Two decimals with a point, the form used in keys and file names: 4 becomes "4.00" and 3.1
    // becomes "3.10".
    return QString::number(Versao, 'f', 2);
}

} // namespace

void TFscDFe::LerParamsIni(bool ApenasSeNaoLido)
{
    if (ApenasSeNaoLido && FPIniParamsCarregado)
        return;
    TWebServicesConf* ws = FPConfiguracoes->WebServices();
    // The lines are fetched only when the settings hold none, so a call with false parses the
    // lines in memory again rather than fetching them anew.
    if (ws->Params().isEmpty())
        ws->LerParams();

    FPIniParams.clear();
    QString secao;
    bool dentro = false;
    for (const QString& bruta : ws->Params()) {
        const QString linha = bruta.trimmed();
        if (linha.isEmpty() || linha.startsWith(u';'))
            continue;
        if (linha.startsWith(u'[') && linha.endsWith(u']')) {
            // Section names are stored in lower case and looked up the same way: "[ Abc_H ]" is
            // stored as "abc_h". A header that appears twice adds its keys to the same list.
            secao = linha.mid(1, linha.size() - 2).trimmed().toLower();
            FPIniParams[secao]; // an empty section still exists
            dentro = true;
            continue;
        }
        const qsizetype igual = linha.indexOf(u'=');
        // Drops lines before the first section, lines without "=" and lines with nothing in front
        // of it.
        if (!dentro || igual <= 0)
            continue;
        // Only the first "=" separates, so a value may contain more of them: "A=b?x=1" gives key
        // "A" and value "b?x=1".
        FPIniParams[secao].append({ linha.left(igual).trimmed(), linha.mid(igual + 1).trimmed() });
    }
    FPIniParamsCarregado = true;
}

// Tells a missing section (nullopt) from a missing key (empty text). Key case is ignored, and the
// first of several equal keys wins.
std::optional<QString> TFscDFe::LerValor(const QString& Secao, const QString& Chave) const
{
    const auto it = FPIniParams.constFind(Secao.toLower());
    if (it == FPIniParams.constEnd())
        return std::nullopt;
    for (const auto& [chave, valor] : *it)
        if (chave.compare(Chave, Qt::CaseInsensitive) == 0)
            return valor;
    return QString();
}

// Versao goes in as the highest version accepted and comes out as the one found, or 0 when no
// versioned key fits. A missing section leaves Versao as it was and URL empty.
void TFscDFe::LerServicoChaveDeParams(
    const QString& NomeSessao, const QString& NomeServico, double& Versao, QString& URL)
{
    URL.clear();
    LerParamsIni(true);
    const auto it = FPIniParams.constFind(NomeSessao.toLower());
    if (it == FPIniParams.constEnd())
        return;

    double achada = 0;
    QString chaveAchada;
    // The exact key is tried first, for example "Servico_4.00" for version 4. An empty value
    // counts as not found and starts the search below.
    const QString exata = LerValor(NomeSessao, NomeServico + u'_' + VersaoComoTexto(Versao)).value_or(QString());
    if (!exata.isEmpty()) {
        achada = Versao;
        URL = exata;
    } else {
        const QString prefixo = NomeServico + u'_';
        for (const auto& [chave, valor] : *it) {
            if (!chave.startsWith(prefixo, Qt::CaseSensitive))
                continue;
            bool ok = false;
            double v = chave.mid(prefixo.size()).toDouble(&ok);
            if (!ok)
                v = 0;
            // Keeps the highest version not above the requested one: with 4.00 asked and keys for
            // 2.00, 3.10 and 5.00, the result is 3.10. A suffix that is not a number became 0 and
            // can never win.
            if (v > achada && v <= Versao) {
                achada = v;
                chaveAchada = chave;
            }
        }
    }

    Versao = achada;
    // With no versioned key, the plain service name supplies the address and Versao stays 0. When
    // the exact key matched, chaveAchada is empty and URL already holds the answer.
    if (Versao <= 0)
        URL = LerValor(NomeSessao, NomeServico).value_or(QString());
    else if (!chaveAchada.isEmpty())
        URL = LerValor(NomeSessao, chaveAchada).value_or(QString());
}

void TFscDFe::LerServicoDeParams(const QString& ModeloDFe, const QString& UF, TdfeTipoAmbiente TipoAmbiente,
    const QString& NomeServico, double& Versao, QString& URL)
{
    if (ModeloDFe.isEmpty())
        throw EFscDFeException(QStringLiteral("ModeloDFe não pode ser vazio"));
    if (UF.isEmpty())
        throw EFscDFeException(QStringLiteral("UF não pode ser vazia"));

    const double pedida = Versao;
    // Builds the section name from model, state and environment, such as "NFCe_SP_H"; an
    // environment other than taHomologacao takes "P".
    const QString secao = ModeloDFe + u'_' + UF + u'_' + (TipoAmbiente == taHomologacao ? u'H' : u'P');
    double versaoAchada = pedida;
    LerServicoChaveDeParams(secao, NomeServico, versaoAchada, URL);

    if (URL.isEmpty()) {
        LerParamsIni(true);
        // An absent section is an error, while a section that merely lacks the service is not: the
        // caller then gets an empty URL.
        if (!FPIniParams.contains(secao.toLower()))
            throw EFscDFeException(QStringLiteral("Sessão \"%1\", não encontrada no arquivo \"%2\"")
                                       .arg(secao, FPConfiguracoes->WebServices()->ResourceName));
        const QString usar = LerValor(secao, QStringLiteral("Usar")).value_or(QString());
        if (!usar.isEmpty()) {
            // The first lookup overwrote versaoAchada, possibly with 0, so the second must start
            // from the requested version again. Only one "Usar" step is followed; a "Usar" inside
            // the section it names is not read.
            versaoAchada = pedida;
            LerServicoChaveDeParams(usar, NomeServico, versaoAchada, URL);
        }
    }

    const QString schema = NomeServicoToNomeSchema(NomeServico);
    if (!schema.isEmpty()) {
        double versaoSchema = pedida;
        QString arquivo;
        AchaArquivoSchema(schema, versaoSchema, arquivo);
        // A schema version replaces the one found with the address, but URL stays as it was. When
        // no schema file fits, versaoSchema is 0 and the address version stands.
        if (versaoSchema > 0)
            versaoAchada = versaoSchema;
    }
    Versao = versaoAchada;
}

double TFscDFe::LerVersaoDeParams(const QString& ModeloDFe, const QString& UF, TdfeTipoAmbiente TipoAmbiente,
    const QString& NomeServico, double VersaoBase)
{
    QString url;
    LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, VersaoBase, url);
    // VersaoBase is a by-value copy that the lookup changed through its reference, so this returns
    // the version found and leaves the caller's variable alone.
    return VersaoBase;
}

QString TFscDFe::LerURLDeParams(const QString& ModeloDFe, const QString& UF, TdfeTipoAmbiente TipoAmbiente,
    const QString& NomeServico, double VersaoBase)
{
    QString url;
    LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, VersaoBase, url);
    return url;
}

// --- schema files -----------------------------------------------------------------------------

void TFscDFe::AchaArquivoSchema(const QString& NomeSchema, double& Versao, QString& ArqSchema)
{
    // An empty name returns before anything is touched, so Versao and ArqSchema keep what the
    // caller put there.
    if (NomeSchema.isEmpty())
        return;
    ArqSchema.clear();
    const QString pasta = FPConfiguracoes->Arquivos()->PathSchemas();
    // The folder is listed once and the names are kept, so files added after the first lookup are
    // not seen by this object.
    if (FListaDeSchemas.isEmpty()) {
        FListaDeSchemas = QDir(pasta).entryList({ QStringLiteral("*.xsd") }, QDir::Files);
        if (FListaDeSchemas.isEmpty())
            throw EFscDFeException(QStringLiteral("Nenhum arquivo de Schema encontrado na pasta: \r\n") + pasta);
        FListaDeSchemas.sort();
    }

    // Version 4 of "nfe" looks for "nfe_v4.00.xsd"; version 0 looks for "nfe.xsd" and has no
    // fallback to another version.
    const QString exato = Versao != 0
        ? NomeSchema + QStringLiteral("_v") + VersaoComoTexto(Versao) + QStringLiteral(".xsd")
        : NomeSchema + QStringLiteral(".xsd");
    // The program's own files are matched without regard to letter case ("Nfe" finds nfe_v4.00.xsd).
    QString achado;
    for (const QString& nome : std::as_const(FListaDeSchemas))
        if (nome.compare(exato, Qt::CaseInsensitive) == 0)
            achado = nome;
    if (achado.isEmpty() && Versao > 0) {
        const QString prefixo = NomeSchema + QStringLiteral("_v");
        double melhor = 0;
        for (const QString& nome : std::as_const(FListaDeSchemas)) {
            // The 4 is the length of ".xsd"; the check keeps the length passed to mid() below from
            // going negative.
            if (!nome.startsWith(prefixo, Qt::CaseInsensitive) || nome.size() < prefixo.size() + 4)
                continue;
            bool ok = false;
            // Cuts out the text between prefix and extension: "nfe_v3.10.xsd" has 13 characters,
            // less 5 and 4 leaves "3.10".
            const double v = nome.mid(prefixo.size(), nome.size() - prefixo.size() - 4).toDouble(&ok);
            if (ok && v > 0 && v > melhor && v <= Versao) {
                melhor = v;
                achado = nome;
            }
        }
        // Reports the version of the file chosen, or 0 when none fits; an exact match does not
        // come here and leaves Versao unchanged.
        Versao = melhor;
    }
    if (!achado.isEmpty())
        ArqSchema = ComBarraFinal(pasta) + achado;
}

// --- files and errors -------------------------------------------------------------------------

bool TFscDFe::Gravar(const QString& NomeArquivo, QByteArray ConteudoXML, const QString& aPath, bool /*ConteudoEhUTF8*/)
{
    return dfearquivo::Gravar(*this, NomeArquivo, std::move(ConteudoXML), aPath, true);
}

namespace dfearquivo {

bool Gravar(TFscDFe& Dono, const QString& NomeArquivo, QByteArray ConteudoXML, const QString& aPath, bool Duravel)
{
    try {
        const QFileInfo info(NomeArquivo);
        if (info.fileName().trimmed().isEmpty())
            throw EFscDFeException(QStringLiteral("Nome de arquivo não informado"));

        // QFileInfo::path() gives "." for a bare name, so without the test for a slash such a file
        // would land in the current directory instead of falling through to aPath and then
        // PathSalvar.
        QString pasta = NomeArquivo.contains(u'/') ? info.path() : QString();
        if (pasta.trimmed().isEmpty())
            pasta = aPath;
        if (pasta.trimmed().isEmpty())
            pasta = Dono.Configuracoes()->Arquivos()->PathSalvar();
        pasta = ComBarraFinal(pasta);

        ConteudoXML.replace("<-><->", "");
        static const QByteArray declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        // Every XML reaching here is UTF-8 already, flagged or not: converting it again would
        // encode its accents twice. Only the declaration is added when it is missing.
        if (!ConteudoXML.left(50).toLower().contains("encoding=\"utf-8\""))
            ConteudoXML.prepend(declaracao);

        if (!QDir().mkpath(pasta))
            throw EFscDFeException(QStringLiteral("Não foi possível criar a pasta: ") + pasta);
        const QString destino = pasta + info.fileName();
        // A note is saved again as it goes (signed, sent, processed): the same bytes already on
        // disk need no second write.
        {
            QFile atual(destino);
            // Comparing sizes first avoids reading a file that cannot be equal.
            if (atual.size() == ConteudoXML.size() && atual.open(QIODevice::ReadOnly) && atual.readAll() == ConteudoXML)
                return true;
        }
        if (Duravel) {
            // QSaveFile writes to a temporary file and replaces the target at commit(); if a step
            // fails, the earlier file stays as it was.
            QSaveFile arquivo(destino);
            if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(ConteudoXML) != ConteudoXML.size()
                || !arquivo.commit())
                throw EFscDFeException(arquivo.errorString());
            return true;
        }
        // Whole or absent, like a document, but not waited onto the disk.
        QTemporaryFile temporario(destino + QStringLiteral(".XXXXXX"));
        // The flush is needed because the file is renamed while still open, and buffered bytes
        // would otherwise be missing from it.
        if (!temporario.open() || temporario.write(ConteudoXML) != ConteudoXML.size() || !temporario.flush())
            throw EFscDFeException(temporario.errorString());
        // QTemporaryFile creates its file for the owner alone; the rights are widened before the
        // rename so that the final name appears with them already set.
        temporario.setPermissions(
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // std::rename replaces an existing target, which QFile::rename refuses to do. The
        // temporary lies in the target's folder because a rename cannot cross file systems.
        if (std::rename(QFile::encodeName(temporario.fileName()).constData(), QFile::encodeName(destino).constData())
            != 0)
            throw EFscDFeException(QString::fromLocal8Bit(std::strerror(errno)));
        // Until here the destructor deletes the temporary, so a failed step leaves no stray file;
        // after the rename that name is gone.
        temporario.setAutoRemove(false);
        return true;
    } catch (const std::exception& e) {
        Dono.GerarException(QStringLiteral("Erro ao salvar."), &e);
        return false;
    }
}

} // namespace dfearquivo

void TFscDFe::FazerLog(const QString& Msg, bool& Tratado)
{
    // Reset before the handler runs, so an empty message or a missing handler counts as not
    // handled.
    Tratado = false;
    if (!Msg.isEmpty() && OnGerarLog)
        OnGerarLog(Msg, Tratado);
}

TRUDaDozo* TFscDFe::MAIL() const
{
    return FMAIL;
}

void TFscDFe::SetMAIL(TRUDaDozo* Value)
{
    FMAIL = Value;
}

void TFscDFe::EnviarEmail(const QString& sPara, const QString& sAssunto, const QStringList* sMensagem,
    const QStringList* sCC, const QStringList* Anexos, QIODevice* StreamNFe, const QString& NomeArq)
{
    // FMAIL is a QPointer, so this catches both a sender that was never set and one already
    // destroyed.
    if (!FMAIL)
        throw EFscDFeException(QStringLiteral("Componente RUDaDozo não associado"));
    FMAIL->Preparar(sPara, sAssunto, sMensagem, sCC, Anexos, StreamNFe, NomeArq);
    FMAIL->Send();
}

// Callers must expect both outcomes: it throws when the error is unhandled and returns normally
// when the log handler set its flag.
void TFscDFe::GerarException(const QString& Msg, const std::exception* E)
{
    QString texto = Msg;
    if (E) {
        // An Exception carries its message as Qt text; what() of other exceptions is read as
        // UTF-8.
        const auto* ex = dynamic_cast<const Exception*>(E);
        texto += QStringLiteral("\r\n") + (ex ? ex->Message() : QString::fromUtf8(E->what()));
    }
    bool tratado = false;
    FazerLog(QStringLiteral("ERRO: ") + texto, tratado);
    if (!tratado)
        throw EFscDFeException(texto);
}
