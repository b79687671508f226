/*
 * Carries out the settings of a fiscal-document component: normalizes values, keeps enums and
 * their numeric codes in step, and turns switches into folder paths. The settings object builds
 * its four parts through factory methods, and a part that feeds the signing and transport facade
 * reaches it through that object's owner. Copying goes part by part, mostly through the same
 * setters, so the target's codes and facade follow the copied values. Path getters fill a blank
 * field with a default on first read and keep it, so what those defaults depend on must be set
 * earlier.
 */
#include "fiscal/nfce/FscDFeConfiguracoes.h"

#include "fiscal/nfce/FscDFe.h"
#include "platform/sys/Clock.h"
#include "platform/sys/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Trims a folder name and ends it with a slash, so " /a " becomes "/a/". A blank name stays empty,
// because a slash added to it would turn "not set" into the root folder.
QString ComBarra(const QString& pasta)
{
    QString r = pasta.trimmed();
    if (!r.isEmpty() && !r.endsWith(u'/'))
        r += u'/';
    return r;
}

QString PastaDoPrograma(const QString& nome)
{
    return ComBarra(ComBarra(ProgramFolder()) + nome);
}

// Decomposes each accented letter into its base letter and combining marks, then drops the marks:
// "São" becomes "Sao". Letters with no such decomposition pass unchanged.
QString SemAcentos(const QString& texto)
{
    QString r;
    for (QChar c : texto.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            r += c;
    return r;
}

// Gives an empty list when the file cannot be opened, the same result as for an empty file, so
// callers that must tell the two apart check for the file first.
QStringList LerLinhas(const QString& arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The table is Latin-1 text.
    QString texto = QString::fromLatin1(f.readAll());
    // Both line endings are brought to one form before the split, so no line keeps a trailing
    // carriage return.
    texto.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList linhas = texto.split(u'\n');
    // A final newline leaves one empty element after the split: "a\nb\n" gives "a", "b", "". Just
    // that one is dropped; blank lines inside the table stay.
    if (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    return linhas;
}

} // namespace

// --- general ---------------------------------------------------------------------------------

TGeralConf::TGeralConf(TConfiguracoes* AConfiguracoes)
    : TComponent(AConfiguracoes)
    , FConfiguracoes(AConfiguracoes)
{
}

QString TGeralConf::FormatoAlertaPadrao()
{
    return QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
}

// The stored format counts as long as it holds at least one of the five markers. An empty text, or
// one with no marker, would give the same alert for every problem, so the default is returned
// instead.
QString TGeralConf::FormatoAlerta() const
{
    for (const char* marca : { "%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%" })
        if (FFormatoAlerta.contains(QLatin1String(marca)))
            return FFormatoAlerta;
    return FormatoAlertaPadrao();
}

// Forwards even an unchanged value, unlike the proxy setters, so the facade can be given the
// back-end again.
void TGeralConf::SetSSLLib(TSSLLib Value)
{
    FSSLLib = Value;
    FConfiguracoes->SSL().SetSSLLib(Value);
}

// The numeric code is derived here and nowhere else, so the enum and the code cannot drift apart
// while changes go through this setter.
void TGeralConf::SetFormaEmissao(TdfeTipoEmissao Value)
{
    FFormaEmissao = Value;
    FFormaEmissaoCodigo = TpEmisToStr(Value).toInt();
}

void TGeralConf::Assign(const TGeralConf& Source)
{
    SetSSLLib(Source.SSLLib());
    SetFormaEmissao(Source.FormaEmissao());
    Salvar = Source.Salvar;
    ExibirErroSchema = Source.ExibirErroSchema;
    // The getter yields the effective format, so a source with no usable format hands over the
    // default text rather than its own stored one.
    SetFormatoAlerta(Source.FormatoAlerta());
    RetirarAcentos = Source.RetirarAcentos;
    RetirarEspacos = Source.RetirarEspacos;
    ValidarDigest = Source.ValidarDigest;
}

void TGeralConfNFe::SetModeloDF(TdfeModeloDF Value)
{
    FModeloDF = Value;
    FModeloDFCodigo = ModeloDFToStr(Value).toInt();
}

// Stores the identifier as a number padded to six digits: " 12 " becomes "000012". Text that is
// not an integer becomes "000000", and so does an empty value once another identifier has been
// set.
void TGeralConfNFe::SetIdCSC(const QString& Value)
{
    if (Value == FIdCSC)
        return;
    bool ok = false;
    const int n = Value.trimmed().toInt(&ok);
    FIdCSC = IntToStrZeros(ok ? n : 0, 6);
}

void TGeralConfNFe::SetCSC(const QString& Value)
{
    if (Value != FCSC)
        FCSC = Value.trimmed();
}

// Takes the base type so that it overrides the general copy. The cast finds out whether the source
// also has the NFe settings; with a plain general source, those of the target keep their values.
void TGeralConfNFe::Assign(const TGeralConf& Source)
{
    TGeralConf::Assign(Source);
    if (const auto* nfe = dynamic_cast<const TGeralConfNFe*>(&Source)) {
        SetModeloDF(nfe->ModeloDF());
        VersaoDF = nfe->VersaoDF;
        SetIdCSC(nfe->IdCSC());
        SetCSC(nfe->CSC());
        IncluirQRCodeXMLNFCe = nfe->IncluirQRCodeXMLNFCe;
    }
}

// --- web services ----------------------------------------------------------------------------

TWebServicesConf::TWebServicesConf(TConfiguracoes* AConfiguracoes)
    : TComponent(AConfiguracoes)
    , FConfiguracoes(AConfiguracoes)
{
}

TWebServicesConf::~TWebServicesConf() = default;

// A state that UFtoCUF does not know, giving zero or less, is ignored without an error: the
// previous state and its code both stay, so the pair remains consistent.
void TWebServicesConf::SetUF(const QString& Value)
{
    const int codigo = UFtoCUF(Value);
    if (codigo <= 0)
        return;
    FUF = Value;
    FUFCodigo = codigo;
}

void TWebServicesConf::SetAmbiente(TdfeTipoAmbiente Value)
{
    FAmbiente = Value;
    FAmbienteCodigo = TpAmbToStr(Value).toInt();
}

// An equal value returns before the facade is touched. The other proxy setters and the time-out
// follow the same pattern, so the facade hears of a value when it differs from the one held here.
void TWebServicesConf::SetProxyHost(const QString& Value)
{
    if (Value == FProxyHost)
        return;
    FProxyHost = Value;
    FConfiguracoes->SSL().ProxyHost = Value;
}

void TWebServicesConf::SetProxyPort(const QString& Value)
{
    if (Value == FProxyPort)
        return;
    FProxyPort = Value;
    FConfiguracoes->SSL().ProxyPort = Value;
}

void TWebServicesConf::SetProxyUser(const QString& Value)
{
    if (Value == FProxyUser)
        return;
    FProxyUser = Value;
    FConfiguracoes->SSL().ProxyUser = Value;
}

void TWebServicesConf::SetProxyPass(const QString& Value)
{
    if (Value == FProxyPass)
        return;
    FProxyPass = Value;
    FConfiguracoes->SSL().ProxyPass = Value;
}

void TWebServicesConf::SetTimeOut(int Value)
{
    if (Value == FTimeOut)
        return;
    FTimeOut = Value;
    FConfiguracoes->SSL().TimeOut = Value;
}

void TWebServicesConf::Assign(const TWebServicesConf& Source)
{
    ResourceName = Source.ResourceName;
    Visualizar = Source.Visualizar;
    // The setters are used rather than the fields, so the numeric codes are derived again and the
    // proxy values reach the facade of the target's owner, not the source's.
    SetUF(Source.UF());
    SetAmbiente(Source.Ambiente());
    SetProxyHost(Source.ProxyHost());
    SetProxyPort(Source.ProxyPort());
    SetProxyUser(Source.ProxyUser());
    SetProxyPass(Source.ProxyPass());
    AguardarConsultaRet = Source.AguardarConsultaRet;
    SetTentativas(Source.Tentativas());
    SetIntervaloTentativas(Source.IntervaloTentativas());
    AjustaAguardaConsultaRet = Source.AjustaAguardaConsultaRet;
    Salvar = Source.Salvar;
    SetParams(Source.Params());
}

// Replaces the whole table on each call. Asking for IniServicos also fixes its default file name,
// so ResourceName must have its final value by then.
void TWebServicesConf::LerParams()
{
    const QString arquivo = FConfiguracoes->Arquivos()->IniServicos();
    if (!arquivo.isEmpty() && QFileInfo::exists(arquivo))
        SetParams(LerParamsIniServicos(arquivo));
    else
        SetParams(LerParamsInterno());
}

QStringList TWebServicesConf::LerParamsIniServicos(const QString& Arquivo)
{
    return LerLinhas(Arquivo);
}

// The ":/" prefix addresses Qt's compiled-in resources, so ResourceName "FscNFeServicos" is read
// from ":/FscNFeServicos", without the ".ini" ending used for the external file.
QStringList TWebServicesConf::LerParamsInterno()
{
    return LerLinhas(QStringLiteral(":/") + ResourceName);
}

// --- certificates ----------------------------------------------------------------------------

TCertificadosConf::TCertificadosConf(TConfiguracoes* AConfiguracoes)
    : TComponent(AConfiguracoes)
    , FConfiguracoes(AConfiguracoes)
{
}

void TCertificadosConf::SetArquivoPFX(const QString& Value)
{
    if (Value == FArquivoPFX)
        return;
    FArquivoPFX = Value;
    FConfiguracoes->SSL().SetArquivoPFX(Value);
}

void TCertificadosConf::SetDadosPFX(const QByteArray& Value)
{
    if (Value == FDadosPFX)
        return;
    FDadosPFX = Value;
    FConfiguracoes->SSL().SetDadosPFX(Value);
}

// The normalized number is both stored and forwarded, so the facade and this object hold the same
// form.
void TCertificadosConf::SetNumeroSerie(const QString& Value)
{
    if (Value == FNumeroSerie)
        return;
    FNumeroSerie = DFeNormalizarNumeroSerie(Value);
    FConfiguracoes->SSL().SetNumeroSerie(FNumeroSerie);
}

// Definir decides by its result whether the facade is told; the value passed on is the one
// received, not one read back from the holder.
void TCertificadosConf::SetSenha(const QByteArray& Value)
{
    if (FSenha.Definir(Value))
        FConfiguracoes->SSL().SetSenha(Value);
}

void TCertificadosConf::SetPastaCertificados(const QString& Value)
{
    if (Value == FPastaCertificados)
        return;
    FPastaCertificados = Value;
    FConfiguracoes->SSL().SetPastaCertificados(Value);
}

void TCertificadosConf::SetSenhaRepositorio(const QByteArray& Value)
{
    if (FSenhaRepositorio.Definir(Value))
        FConfiguracoes->SSL().SetSenhaRepositorio(Value);
}

void TCertificadosConf::SetArquivoCA(const QString& Value)
{
    FArquivoCA = Value;
    FConfiguracoes->SSL().ArquivoCA = Value;
}

void TCertificadosConf::Assign(const TCertificadosConf& Source)
{
    SetDadosPFX(Source.DadosPFX());
    SetSenha(Source.Senha());
    SetNumeroSerie(Source.NumeroSerie());
    SetArquivoPFX(Source.ArquivoPFX());
    SetPastaCertificados(Source.PastaCertificados());
    SetSenhaRepositorio(Source.SenhaRepositorio());
    SetArquivoCA(Source.ArquivoCA());
}

// --- files -----------------------------------------------------------------------------------

TArquivosConf::TArquivosConf(TConfiguracoes* AConfiguracoes)
    : TComponent(AConfiguracoes)
    , FConfiguracoes(AConfiguracoes)
{
}

// A blank folder becomes "Docs" under the program's folder. The result is written back to the
// field, so later calls return the same folder, already ending in a slash.
QString TArquivosConf::PathSalvar()
{
    if (FPathSalvar.trimmed().isEmpty())
        FPathSalvar = PastaDoPrograma(QStringLiteral("Docs"));
    FPathSalvar = ComBarra(FPathSalvar);
    return FPathSalvar;
}

QString TArquivosConf::PathSchemas()
{
    if (FPathSchemas.trimmed().isEmpty())
        FPathSchemas = PastaDoPrograma(QStringLiteral("Schemas"));
    FPathSchemas = ComBarra(FPathSchemas);
    return FPathSchemas;
}

// Built from ResourceName on the first read and then kept: "FscNFeServicos" gives
// "FscNFeServicos.ini" in the program's folder. A later change of ResourceName has no effect until
// the field is emptied.
QString TArquivosConf::IniServicos()
{
    if (FIniServicos.isEmpty())
        FIniServicos = ComBarra(ProgramFolder()) + FConfiguracoes->WebServices()->ResourceName + QStringLiteral(".ini");
    return FIniServicos;
}

// Reading the paths can write defaults into the source, so the source must not be an object
// declared const. The target receives resolved paths and no longer derives its own defaults.
void TArquivosConf::Assign(const TArquivosConf& Source)
{
    auto& s = const_cast<TArquivosConf&>(Source); // the getters fill defaults as they read
    SetPathSalvar(s.PathSalvar());
    SetPathSchemas(s.PathSchemas());
    SetIniServicos(s.IniServicos());
    Salvar = Source.Salvar;
    AdicionarLiteral = Source.AdicionarLiteral;
    SepararPorCNPJ = Source.SepararPorCNPJ;
    SepararPorModelo = Source.SepararPorModelo;
    SepararPorMes = Source.SepararPorMes;
}

// Adds the subfolders in a fixed order: CNPJ, model, month, literal. With all switches on, "/d",
// CNPJ 12345678000195, a model named M, March 2024 and literal "NFe" give
// "/d/12345678000195/M/202403/NFe/". A blank APath starts from PathSalvar.
QString TArquivosConf::GetPath(const QString& APath, const QString& ALiteral, const QString& CNPJ, TDateTime Data)
{
    QString dir = APath.trimmed().isEmpty() ? PathSalvar() : APath.trimmed();
    auto anexar = [&dir](const QString& parte) {
        if (!dir.endsWith(u'/'))
            dir += u'/';
        dir += parte;
    };

    if (SepararPorCNPJ) {
        // The caller's CNPJ comes first and the certificate's is the fallback. When neither yields
        // digits the level is left out, rather than adding an empty folder name.
        QString cnpj = SomenteDigitos(CNPJ);
        if (cnpj.isEmpty())
            cnpj = SomenteDigitos(FConfiguracoes->SSL().CertCNPJ());
        if (!cnpj.isEmpty())
            anexar(cnpj);
    }
    if (SepararPorModelo)
        anexar(FConfiguracoes->Owner()->GetNomeModeloDFe());
    if (SepararPorMes) {
        // A zero date means "not given" and stands for the current moment, which is why callers
        // can omit it.
        const TDateTime quando = Data.Value() == 0 ? Now() : Data;
        int ano, mes, dia;
        DecodeDate(quando, ano, mes, dia);
        const QString anoMes = QStringLiteral("%1%2").arg(ano, 4, 10, QChar(u'0')).arg(mes, 2, 10, QChar(u'0'));
        // The test covers the whole path built so far, so a base folder that already carries the
        // month, such as "/d/202403", does not get it twice.
        if (!dir.contains(anoMes))
            anexar(anoMes);
    }
    if (AdicionarLiteral && !ALiteral.isEmpty()) {
        // Trailing slashes are removed on a copy, as "/d/NFe/" would not end with "NFe". The
        // comparison then keeps a base that already ends in the literal from becoming
        // "/d/NFe/NFe/".
        QString semBarra = dir;
        while (semBarra.endsWith(u'/'))
            semBarra.chop(1);
        if (!semBarra.endsWith(ALiteral))
            anexar(ALiteral);
    }
    dir = ComBarra(dir);
    // Creates missing parent folders too. The path is returned whatever mkpath reports.
    QDir().mkpath(dir);
    return dir;
}

// Copies the raw field rather than calling PathDownload, so a blank folder stays blank and later
// resolves against the target's own file settings. The FArquivos link is left alone for the same
// reason.
void TDownloadConfNFe::Assign(const TDownloadConfNFe& Source)
{
    FPathDownload = Source.FPathDownload;
    SepararPorNome = Source.SepararPorNome;
}

// Once filled from PathSalvar the folder is kept, so a later change of PathSalvar does not move
// it.
QString TDownloadConfNFe::PathDownload()
{
    if (FPathDownload.trimmed().isEmpty())
        FPathDownload = FArquivos->PathSalvar();
    return FPathDownload;
}

TArquivosConfNFe::TArquivosConfNFe(TConfiguracoes* AConfiguracoes)
    : TArquivosConf(AConfiguracoes)
{
}

void TArquivosConfNFe::Assign(const TArquivosConf& Source)
{
    TArquivosConf::Assign(Source);
    if (const auto* nfe = dynamic_cast<const TArquivosConfNFe*>(&Source)) {
        EmissaoPathNFe = nfe->EmissaoPathNFe;
        SalvarEvento = nfe->SalvarEvento;
        SalvarApenasNFeProcessadas = nfe->SalvarApenasNFeProcessadas;
        PathNFe = nfe->PathNFe;
        PathInu = nfe->PathInu;
        PathEvento = nfe->PathEvento;
        DownloadNFe.Assign(nfe->DownloadNFe);
    }
}

// Model 55 gives "NFe" and 65 gives "NFCe". Any other number gives an empty literal, for which
// GetPath adds no folder even with AdicionarLiteral on.
QString TArquivosConfNFe::GetPathNFe(TDateTime Data, const QString& CNPJ, int Modelo)
{
    const QString literal = Modelo == 55 ? QStringLiteral("NFe") : (Modelo == 65 ? QStringLiteral("NFCe") : QString());
    return GetPath(PathNFe, literal, CNPJ, Data);
}

QString TArquivosConfNFe::GetPathInu(const QString& CNPJ)
{
    return GetPath(PathInu, QStringLiteral("Inu"), CNPJ);
}

QString TArquivosConfNFe::GetPathEvento(TdfeTpEvento tipoEvento, const QString& CNPJ, TDateTime Data)
{
    QString dir = GetPath(PathEvento, QStringLiteral("Evento"), CNPJ, Data);
    // GetPath has created the folder only down to "Evento", so the level for the event type needs
    // its own mkpath. Without AdicionarLiteral, events of all types share one folder.
    if (AdicionarLiteral) {
        dir = ComBarra(dir + TpEventoToDescStr(tipoEvento));
        QDir().mkpath(dir);
    }
    return dir;
}

QString TArquivosConfNFe::GetPathDownload(const QString& xNome, const QString& CNPJ, TDateTime Data)
{
    QString base = DownloadNFe.PathDownload();
    // The name becomes part of the base before GetPath runs, so it stands above the CNPJ, model
    // and month levels: "/d" and "São" start from "/d/Sao".
    if (DownloadNFe.SepararPorNome && !xNome.trimmed().isEmpty())
        base = ComBarra(base) + SemAcentos(xNome.trimmed());
    return GetPath(base, QStringLiteral("Down"), CNPJ, Data);
}

// --- the settings object ---------------------------------------------------------------------

TConfiguracoes::TConfiguracoes(TComponent* AOwner)
    : TConfiguracoes(AOwner, true)
{
}

TConfiguracoes::TConfiguracoes(TComponent* AOwner, bool CriarAgora)
    : TComponent(AOwner)
{
    // A null owner fails this cast too. Owner() later casts the parent without a check and relies
    // on this test; the object is detached from the rejected owner before the throw.
    if (!qobject_cast<TFscDFe*>(AOwner)) {
        setParent(nullptr);
        throw EFscDFeException(QStringLiteral("Owner de TConfiguracoes deve ser do tipo TFscDFe"));
    }
    if (CriarAgora)
        CriarPartes();
}

// Meant to run once per object, since a second run would replace the pointers while the earlier
// parts remained children. Each part has this object as its parent, which deletes it.
void TConfiguracoes::CriarPartes()
{
    FGeral = CreateGeralConf();
    FGeral->SetName(QStringLiteral("GeralConf"));
    FGeral->SetSubComponent(true);
    FWebServices = CreateWebServicesConf();
    FWebServices->SetName(QStringLiteral("WebServicesConf"));
    FWebServices->SetSubComponent(true);
    FCertificados = CreateCertificadosConf();
    FCertificados->SetName(QStringLiteral("CertificadosConf"));
    FCertificados->SetSubComponent(true);
    FArquivos = CreateArquivosConf();
    FArquivos->SetName(QStringLiteral("ArquivosConf"));
    FArquivos->SetSubComponent(true);
}

TGeralConf* TConfiguracoes::CreateGeralConf()
{
    return new TGeralConf(this);
}
TWebServicesConf* TConfiguracoes::CreateWebServicesConf()
{
    return new TWebServicesConf(this);
}
TCertificadosConf* TConfiguracoes::CreateCertificadosConf()
{
    return new TCertificadosConf(this);
}
TArquivosConf* TConfiguracoes::CreateArquivosConf()
{
    return new TArquivosConf(this);
}

TFscDFe* TConfiguracoes::Owner() const
{
    return static_cast<TFscDFe*>(parent());
}

TDFeSSL& TConfiguracoes::SSL() const
{
    return Owner()->SSL();
}

// Every part must exist on both sides. The general and file parts copy through virtual methods, so
// NFe settings are carried over even though the pointers here have the base types.
void TConfiguracoes::Assign(const TConfiguracoes& DeConfiguracoes)
{
    FGeral->Assign(*DeConfiguracoes.Geral());
    FWebServices->Assign(*DeConfiguracoes.WebServices());
    FCertificados->Assign(*DeConfiguracoes.Certificados());
    FArquivos->Assign(*DeConfiguracoes.Arquivos());
}

// A missing file raises an exception here, with no fallback to the built-in table. IniServicos is
// left as it was, so a later LerParams on the web-service part replaces what was loaded.
void TConfiguracoes::LerParams(const QString& NomeArqParams)
{
    if (!QFileInfo::exists(NomeArqParams))
        throw EFscDFeException(QStringLiteral("Arquivo de Parâmetro não encontrado: ") + NomeArqParams);
    FWebServices->SetParams(LerLinhas(NomeArqParams));
}

TConfiguracoesNFe::TConfiguracoesNFe(TComponent* AOwner)
    : TConfiguracoes(AOwner, false)
{
    // The base was told not to build the parts, so this call reaches the NFe factories.
    // ResourceName follows because the web-service part does not exist before it, and it must
    // precede the first read of IniServicos.
    CriarPartes();
    FWebServices->ResourceName = QStringLiteral("FscNFeServicos");
}

void TConfiguracoesNFe::Assign(const TConfiguracoes& DeConfiguracoes)
{
    TConfiguracoes::Assign(DeConfiguracoes);
}

TGeralConf* TConfiguracoesNFe::CreateGeralConf()
{
    return new TGeralConfNFe(this);
}
TArquivosConf* TConfiguracoesNFe::CreateArquivosConf()
{
    return new TArquivosConfNFe(this);
}
