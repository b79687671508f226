/*
 * Fills in the defaults for what goes into a new CF-e and works out the folder of a saved XML.
 * Both settings classes refuse an owner that is not the SAT component and start from their own
 * Clear(). CalcPath() starts from a configured folder and goes through the owner to reach the
 * issuer CNPJ in the other settings object and the OnCalcPath handler.
 */
#include "fiscal/sat/FscSATConfig.h"

#include "fiscal/sat/FscSAT.h"
#include "fiscal/sat/FscSATResposta.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "platform/sys/Clock.h"
#include "platform/sys/ProgramFolder.h"

#include <QDir>

namespace {

// A null owner also fails the cast, so a constructed settings object has a non-null fsOwner.
TFscSAT* DonoSAT(TComponent* AOwner)
{
    TFscSAT* sat = qobject_cast<TFscSAT*>(AOwner);
    if (!sat)
        throw EFscSATErro(FscSATMsg::DonoConfig);
    return sat;
}

bool EhSeparadorDePasta(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

QString ComBarra(const QString& pasta)
{
    return !pasta.isEmpty() && EhSeparadorDePasta(pasta.back()) ? pasta : pasta + QLatin1Char('/');
}

} // namespace

// ---- TFscSATConfig -----------------------------------------------------------------------

TFscSATConfig::TFscSATConfig(TComponent* AOwner)
    : TComponent(AOwner)
    , fsOwner(DonoSAT(AOwner))
{
    SetName(QStringLiteral("FscSATConfig"));
    SetSubComponent(true);
    Clear();
}

void TFscSATConfig::Clear()
{
    fsemit_CNPJ.clear();
    fsemit_cRegTrib = RTSimplesNacional;
    fsemit_cRegTribISSQN = RTISSMicroempresaMunicipal;
    fsemit_IE.clear();
    fsemit_IM.clear();
    fsemit_indRatISSQN = irSim;
    fside_CNPJ.clear();
    fside_numeroCaixa = 0;
    fsinfCFe_versaoDadosEnt = 0.07;
    fside_tpAmb = taHomologacao;
}

// Turning UTF-8 off only undoes 65001, which becomes 0; another page, such as 850, stays as
// chosen.
void TFscSATConfig::SetEhUTF8(bool v)
{
    if (v)
        fsPaginaDeCodigo = 65001;
    else if (fsPaginaDeCodigo == 65001)
        fsPaginaDeCodigo = 0;
}

// ---- TFscSATConfigArquivos ---------------------------------------------------------------

TFscSATConfigArquivos::TFscSATConfigArquivos(TComponent* AOwner)
    : TComponent(AOwner)
    , fsOwner(DonoSAT(AOwner))
{
    SetName(QStringLiteral("FscSATConfigArquivos"));
    SetSubComponent(true);
    Clear();
}

void TFscSATConfigArquivos::Clear()
{
    fsPrefixoArqCFe = QStringLiteral("AD");
    fsPrefixoArqCFeCanc = QStringLiteral("ADC");
    fsSalvarCFe = false;
    fsPastaCFeCancelamento.clear();
    fsPastaCFeVenda.clear();
    fsSalvarCFeCanc = false;
    fsPastaEnvio.clear();
    fsSalvarEnvio = false;
    fsSepararPorCNPJ = false;
    fsSepararPorMes = false;
}

namespace {
// Blanks go first, so separators hidden behind them are removed too: " /xml/vendas// " becomes
// "/xml/vendas". A text made only of separators ends up empty, and Pasta() then supplies the
// default.
QString SemSeparadorFinal(const QString& v)
{
    QString p = v.trimmed();
    while (!p.isEmpty() && EhSeparadorDePasta(p.back()))
        p.chop(1);
    return p;
}
} // namespace

// Writes the default into the caller's field on the first read, which is why the folder getters
// are not const. Clearing the field brings the default back.
QString TFscSATConfigArquivos::Pasta(QString& campo, const char* padrao)
{
    if (campo.isEmpty())
        campo = QDir(ProgramFolder()).filePath(QString::fromLatin1(padrao));
    return campo;
}

QString TFscSATConfigArquivos::PastaCFeVenda()
{
    return Pasta(fsPastaCFeVenda, "Vendas");
}

void TFscSATConfigArquivos::SetPastaCFeVenda(const QString& v)
{
    fsPastaCFeVenda = SemSeparadorFinal(v);
}

QString TFscSATConfigArquivos::PastaCFeCancelamento()
{
    return Pasta(fsPastaCFeCancelamento, "Cancelamentos");
}

void TFscSATConfigArquivos::SetPastaCFeCancelamento(const QString& v)
{
    fsPastaCFeCancelamento = SemSeparadorFinal(v);
}

QString TFscSATConfigArquivos::PastaEnvio()
{
    return Pasta(fsPastaEnvio, "Enviado");
}

void TFscSATConfigArquivos::SetPastaEnvio(const QString& v)
{
    fsPastaEnvio = SemSeparadorFinal(v);
}

QString TFscSATConfigArquivos::CalcPath(const QString& APath, const QString& CNPJ, TDateTime Data)
{
    QString pasta = APath.isEmpty() ? PastaCFeVenda() : APath;
    // The CNPJ level is a folder name: digits only, whatever the text came from.
    QString cnpj = SomenteDigitos(CNPJ);
    // The issuer CNPJ from the settings stands in only when this level is wanted and the caller
    // gave no digits; with neither, the level is left out.
    if (fsSepararPorCNPJ) {
        if (cnpj.isEmpty())
            cnpj = SomenteDigitos(fsOwner->Config()->emit_CNPJ());
        if (!cnpj.isEmpty())
            pasta = ComBarra(pasta) + cnpj;
    }
    if (fsSepararPorMes) {
        // A zero date means none was given, so the current month is used.
        if (Data.Value() == 0)
            Data = Now();
        const QString mes = Data.ToQDate().toString(QStringLiteral("yyyyMM"));
        // A path that already shows the month, such as "/xml/202403", gets no second month level.
        if (!pasta.contains(mes))
            pasta = ComBarra(pasta) + mes;
    }
    // Runs after the levels are added, so the handler receives the assembled folder; the final
    // separator is added afterwards.
    if (fsOwner->OnCalcPath)
        fsOwner->OnCalcPath(pasta, cnpj, Data);
    return ComBarra(pasta.trimmed());
}
