/*
 * Simulates a fiscal printer whose memory and paper roll live in a folder. Ativar loads the memory
 * into FMem; an operation such as a sale checks the state, edits a copy of FMem and passes it with
 * its lines to Conclui, which saves, replaces and prints. Estado is worked out from that memory
 * and the clock, and decides what is allowed next. A coupon goes through AbreCupom, VendeItem,
 * SubtotalizaCupom, EfetuaPagamento and FechaCupom; LeituraX opens the day and ReducaoZ closes it.
 * Money is kept in whole cents.
 */
#include "platform/comp/FscECF.h"

#include "platform/comp/ECFVirtual.h"
#include "platform/comp/ECFVirtualBobina.h"
#include "platform/comp/FscEAD.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <cmath>

// The printer's memory and paper roll are the virtual device's (ECFVirtual*.h); what happens to
// them is decided here.
using namespace ECFVirtual;

namespace {

// A printer counter steps on and wraps past its last value to 1.
void Avanca(int& contador, int ultimo)
{
    // With 9999 as the last value, 9998 becomes 9999 and 9999 becomes 1, so a counter does not
    // return to 0 by wrapping.
    contador = contador >= ultimo ? 1 : contador + 1;
}

// ---- Numbers

qint64 Divide(qint64 a, qint64 b) // rounded half away from zero
{
    // Division cuts towards zero and the remainder takes the sign of a, so the rounding step has
    // to be added by hand. For 5 / 2, q is 2 and r is 1, which gives 3; -5 / 2 gives -3, and 7 / 3
    // stays 2. The divisor must not be 0.
    const qint64 q = a / b, r = a % b;
    if (2 * (r < 0 ? -r : r) >= (b < 0 ? -b : b))
        return q + ((a < 0) != (b < 0) ? -1 : 1);
    return q;
}

// A value given as a double in units of 1/scale (scale 100, 1000), refused when not finite or
// out of what a printer takes.
qint64 Fixo(double v, qint64 escala, const QString& oQue)
{
    // The limit also protects the product below: 1e11 in ten-thousandths is 1e15, and times a
    // scale of 1000 it is 1e18, which still fits in 64 bits.
    if (!std::isfinite(v) || std::fabs(v) > 1e11)
        throw EFscECF(QStringLiteral("%1 inválido").arg(oQue));
    // Goes through Currency's ten-thousandths so that a binary fraction does not decide the
    // rounding. A quantity of 1.255 at scale 1000 is 12550 * 1000 / 10000 = 1255.
    return Divide(Currency(v).Raw() * escala, 10000);
}

// Cents as text with a decimal comma and no thousands separator. The sign is put in front
// separately, because -5 / 100 is 0 and would lose it.
QString Valor(qint64 centavos)
{
    const qint64 a = centavos < 0 ? -centavos : centavos;
    return QStringLiteral("%1%2,%3")
        .arg(centavos < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(Z(int(a % 100), 2));
}

// The same for thousandths, the unit of quantities and unit prices: 1255 becomes "1,255".
QString Milesimos(qint64 v)
{
    const qint64 a = v < 0 ? -v : v;
    return QStringLiteral("%1%2,%3")
        .arg(v < 0 ? QStringLiteral("-") : QString())
        .arg(a / 1000)
        .arg(Z(int(a % 1000), 3));
}

// Rates are kept in hundredths of a percent: 1250 becomes "12,50".
QString Percentual(int base)
{
    return QStringLiteral("%1,%2").arg(base / 100).arg(Z(base % 100, 2));
}

// Values of the last-Z INI text, in the regional format its readers use.
QString IniValor(qint64 centavos)
{
    return FormatFloat(QStringLiteral("0.00"), double(centavos) / 100.0);
}

const QString cSemPapel = QStringLiteral("ECF sem papel");
const QString cNaoResponde = QStringLiteral("ECF não responde");

} // namespace

// ---- The component

TFscECF::TFscECF(TComponent* AOwner)
    : TFscComponent(AOwner)
{
}

TFscECF::~TFscECF() = default;

// Setting the value already in use is accepted while active, so a configuration can be applied
// again without deactivating.
void TFscECF::SetModelo(int v)
{
    if (FAtivo && v != FModelo)
        throw EFscECF(QStringLiteral("Não é possível mudar o Modelo com o ECF Ativo"));
    FModelo = v;
}

void TFscECF::SetPorta(const QString& v)
{
    if (FAtivo && v != FPorta)
        throw EFscECF(QStringLiteral("Não é possível mudar a Porta com o ECF Ativo"));
    FPorta = v;
}

QString TFscECF::Pasta() const
{
    if (!FPasta.isEmpty())
        return FPasta;
    return PastaPadrao();
}

// The folder is where FMem came from and where Conclui saves it. Changing it while active would
// write one printer's memory over another's.
void TFscECF::SetPasta(const QString& v)
{
    if (FAtivo && v != FPasta)
        throw EFscECF(QStringLiteral("Não é possível mudar a Pasta com o ECF Ativo"));
    FPasta = v;
}

QString TFscECF::ArquivoBobina() const
{
    return ECFVirtual::ArquivoBobina(Pasta());
}

QString TFscECF::ArquivoEstado() const
{
    return ECFVirtual::ArquivoEstado(Pasta());
}

void TFscECF::ConfereEstado(const QByteArray& Conteudo)
{
    ECFVirtual::ConfereEstado(Conteudo);
}

void TFscECF::ConfereBobina(const QByteArray& Conteudo)
{
    ECFVirtual::ConfereBobina(Conteudo);
}

void TFscECF::Ativar()
{
    if (FAtivo)
        return;
    if (FModelo == 0)
        throw EFscECF(QStringLiteral("Modelo de ECF não definido: não há impressora fiscal a ativar"));
    if (FDesligada)
        throw EFscECF(cNaoResponde);
    // The memory is loaded and the scripted refusals are armed before FAtivo is set, so a failure
    // in either step leaves the component inactive.
    FMem = ECFVirtual::Carrega(Pasta());
    CarregaRecusas();
    FAtivo = true;
    if (OnChangeEstado)
        OnChangeEstado();
}

// Nothing is saved here, because Conclui has already written each finished step. A drawer flag set
// through SetGavetaAberta since then is lost.
void TFscECF::Desativar()
{
    FAtivo = false;
    FMem.reset();
}

// The gate in front of uses of FMem: while the component is inactive there may be no memory to
// read, so a method that dereferences it calls this first.
void TFscECF::Exige() const
{
    if (!FAtivo)
        throw EFscECF(QStringLiteral("ECF não está ativo"));
    if (FDesligada)
        throw EFscECF(cNaoResponde);
}

// The gate for operations that use paper. Missing paper stops them; low paper only raises its
// event and lets the operation go on.
void TFscECF::Imprimindo()
{
    Exige();
    if (FSemPapel) {
        // The event comes before the exception, so its handler runs before the caller sees the
        // failure.
        DisparaSemPapel();
        throw EFscECF(cSemPapel);
    }
    if (FPoucoPapel && OnMsgPoucoPapel)
        OnMsgPoucoPapel();
}

// The one place where a finished step takes effect. The state file is written first: if that
// throws, FMem still holds the old state and nothing has been printed. The given memory may be
// *FMem itself, when only lines are added, and the lines may be empty, when only the state
// changes.
void TFscECF::Conclui(const TFscECFMemoria& nova, const QStringList& linhas)
{
    // Taken while the old memory is still in place; after the assignment below there would be
    // nothing to compare with.
    const TFscECFEstado antes = Estado();
    ECFVirtual::SalvaEstado(Pasta(), nova);
    *FMem = nova;
    ECFVirtual::Imprime(Pasta(), linhas);
    if (Estado() != antes && OnChangeEstado)
        OnChangeEstado();
}

// ---- Requests and scripted refusals

class TFscECF::TRequisicao {
public:
    // Made at the top of a coupon operation. It raises the waiting flag, counts the call and looks
    // for a scripted refusal. One set for before the step throws from here, so the operation does
    // nothing; one set for after it is kept until Feita.
    TRequisicao(TFscECF& ecf, const QString& op)
        : F(ecf)
    {
        F.FOperacao = op;
        F.AvisaAguardando(true);
        try {
            FRecusa = F.ProximaRecusa(op);
        } catch (...) {
            // An object whose constructor throws gets no destructor call, so the waiting flag has
            // to be lowered by hand here and before the refusal below.
            Fim();
            throw;
        }
        if (FRecusa && !FRecusa->Depois) {
            Fim();
            throw EFscECF(FRecusa->Mensagem);
        }
    }
    ~TRequisicao()
    {
        // Reached also while an exception of the operation is on its way. A second one leaving a
        // destructor would end the program, so whatever the event handler throws is dropped.
        try {
            Fim();
        } catch (...) {
        }
    }
    TRequisicao(const TRequisicao&) = delete;
    TRequisicao& operator=(const TRequisicao&) = delete;
    // The step is done: a refusal scripted after it answers now.
    void Feita()
    {
        // By now the step has been saved and printed. The caller gets an error for something that
        // did happen, as when a printer's answer is lost.
        if (FRecusa) {
            Fim();
            throw EFscECF(FRecusa->Mensagem);
        }
        Fim();
    }

private:
    void Fim()
    {
        // The flag makes this work once: after Feita has lowered it, the destructor finds nothing
        // to do and the event is not repeated.
        if (F.FAguardando)
            F.AvisaAguardando(false);
    }
    TFscECF& F;
    std::optional<TFscECFRecusa> FRecusa;
};

void TFscECF::AvisaAguardando(bool v)
{
    // Set before the event, so that a handler reading the flag sees the new value.
    FAguardando = v;
    if (OnAguardandoRespostaChange)
        OnAguardandoRespostaChange();
}

std::optional<TFscECFRecusa> TFscECF::ProximaRecusa(const QString& op)
{
    // A printer that does not answer takes no request to count.
    if (!FAtivo || FDesligada)
        return std::nullopt;
    // Counted per operation name, whether or not a refusal is armed, since ProgramaRecusa computes
    // its target from this count.
    const int n = ++FChamadas[op];
    for (int i = 0; i < FRecusas.size(); ++i)
        if (FRecusas[i].Recusa.Operacao == op && FRecusas[i].Alvo == n)
            return FRecusas.takeAt(i).Recusa;
    return std::nullopt;
}

// Arms a refusal relative to now. If VendeItem has been called 3 times and Chamada is 2, the
// target is call 5, the second one from here.
void TFscECF::ProgramaRecusa(const TFscECFRecusa& Recusa)
{
    if (Recusa.Chamada < 1)
        throw EFscECF(QStringLiteral("Recusa programada: chamada %1 inválida").arg(Recusa.Chamada));
    FRecusas << TRecusaArmada { Recusa, FChamadas.value(Recusa.Operacao) + Recusa.Chamada };
}

void TFscECF::LimpaRecusas()
{
    // The call counts stay as they are; targets are relative to them, so later refusals still fall
    // where they should.
    FRecusas.clear();
}

QString TFscECF::ArquivoRecusas() const
{
    return QDir(Pasta()).filePath(QStringLiteral("recusas.txt"));
}

// Reads lines of the form operation;call;antes or depois;message. "VendeItem;2;depois;Falha" makes
// the second sale from now fail after it was recorded. One bad line refuses the whole script, with
// its line number.
QList<TFscECFRecusa> TFscECF::LeRecusas(const QByteArray& Conteudo)
{
    if (Conteudo.size() > 64 * 1024)
        throw EFscECF(QStringLiteral("Roteiro de recusas grande demais"));
    // These must be the names the operations give to TRequisicao. A refusal under another name
    // would not meet a call, so it is refused here.
    static const QStringList operacoes { QStringLiteral("AbreCupom"), QStringLiteral("VendeItem"),
        QStringLiteral("CancelaItemVendido"), QStringLiteral("SubtotalizaCupom"), QStringLiteral("EfetuaPagamento"),
        QStringLiteral("FechaCupom"), QStringLiteral("CancelaCupom") };
    QList<TFscECFRecusa> r;
    const QStringList linhas = QString::fromUtf8(Conteudo).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (int i = 0; i < linhas.size(); ++i) {
        const QString l = linhas[i].trimmed();
        if (l.isEmpty() || l.startsWith(QLatin1Char('#')))
            continue;
        const QStringList c = l.split(QLatin1Char(';'));
        // From here on ok guards the later fields: they are looked at only when there are at least
        // four parts and the ones before were right.
        bool ok = c.size() >= 4 && operacoes.contains(c[0].trimmed());
        const int n = ok ? c[1].trimmed().toInt(&ok) : 0;
        const QString quando = ok ? c[2].trimmed().toLower() : QString();
        ok = ok && n >= 1 && n <= 1000000 && (quando == QLatin1String("antes") || quando == QLatin1String("depois"));
        // The parts from the fourth on are joined again, so the message itself may contain
        // semicolons.
        const QString mensagem = ok ? c.mid(3).join(QLatin1Char(';')).trimmed() : QString();
        if (!ok || mensagem.isEmpty())
            throw EFscECF(QStringLiteral("Roteiro de recusas do ECF virtual: linha %1 inválida").arg(i + 1));
        r << TFscECFRecusa { c[0].trimmed(), n, quando == QLatin1String("depois"), mensagem.left(200) };
    }
    return r;
}

void TFscECF::CarregaRecusas()
{
    // Having no script file is the normal case and arms nothing.
    QFile f(ArquivoRecusas());
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly))
        throw EFscECF(QStringLiteral("Não foi possível ler o roteiro de recusas: %1").arg(f.fileName()));
    QList<TFscECFRecusa> lidas;
    try {
        // Reads one byte past the limit, which is how LeRecusas notices a file that is too large.
        lidas = LeRecusas(f.read(64 * 1024 + 1));
    } catch (const EFscECF& e) {
        // LeRecusas knows only the content, so the file name is added to its message here.
        throw EFscECF(QStringLiteral("%1 (%2)").arg(e.Message(), f.fileName()));
    }
    f.close();
    // Taken once: the next activation does not script the same refusals again.
    if (!f.remove())
        throw EFscECF(QStringLiteral("Não foi possível retirar o roteiro de recusas: %1").arg(f.fileName()));
    // Armed last, after the whole file was understood and removed, so a faulty script does not
    // leave some of its refusals behind.
    for (const TFscECFRecusa& r : lidas)
        ProgramaRecusa(r);
}

TDateTime TFscECF::Relogio() const
{
    // A date set in FDataHora replaces the system clock, and 0 means none is set. The day logic in
    // Estado goes by this clock.
    return FDataHora != 0 ? FDataHora : Now();
}

TDateTime TFscECF::DataHora() const
{
    // Read from the printer: one that does not answer has no clock to give. The container's
    // after-events read it without activating, so an inactive printer still answers.
    if (FDesligada)
        throw EFscECF(cNaoResponde);
    return Relogio();
}

// ---- Data

QString TFscECF::NumECF() const
{
    Exige();
    // The number is fixed, and "001" is also written out in the headings and file records further
    // down; these have to change together.
    return QStringLiteral("001");
}

QString TFscECF::NumSerie() const
{
    // An inactive printer gives an empty serial number instead of an error, unlike the counters
    // around it. One that is switched off still throws.
    if (!FAtivo)
        return {};
    Exige();
    return FMem->NumSerie;
}

QString TFscECF::NumCupom() const
{
    Exige();
    return Z(FMem->COO, 6);
}

QString TFscECF::NumCDC() const
{
    Exige();
    return Z(FMem->CDC, 4);
}

QString TFscECF::NumGNF() const
{
    Exige();
    return Z(FMem->GNF, 6);
}

QString TFscECF::NumGRG() const
{
    Exige();
    return Z(FMem->GRG, 6);
}

QString TFscECF::NumCCF() const
{
    Exige();
    return Z(FMem->CCF, 6);
}

QString TFscECF::NumCRZ() const
{
    Exige();
    return Z(FMem->CRZ, 4);
}

QString TFscECF::NumCRO() const
{
    Exige();
    return Z(FMem->CRO, 3);
}

double TFscECF::GrandeTotal() const
{
    Exige();
    // Amounts are whole cents inside and become a double only on the way out.
    return double(FMem->GT) / 100.0;
}

double TFscECF::VendaBruta() const
{
    Exige();
    return double(FMem->VB) / 100.0;
}

double TFscECF::SubTotal() const
{
    Exige();
    // Outside a fiscal coupon the answer is 0, also while a report or a non-fiscal voucher is
    // open.
    return FMem->Doc == docCupom ? double(FMem->Liquido()) / 100.0 : 0;
}

double TFscECF::TotalPago() const
{
    Exige();
    return FMem->Doc == docCupom ? double(FMem->Pago()) / 100.0 : 0;
}

int TFscECF::NumUltItem() const
{
    Exige();
    // The number of the last item registered, not how many are valid: a cancelled item stays in
    // the list and keeps its number.
    return FMem->Itens.isEmpty() ? 0 : FMem->Itens.last().Numero;
}

// Works out the last document from the memory. An open document of whatever kind counts as Outro;
// after that UltimoTipo decides.
TFscECFUltimoDocumento TFscECF::UltimoDocumento() const
{
    Exige();
    const TFscECFMemoria& m = *FMem;
    TFscECFUltimoDocumento d;
    if (m.Doc != docNenhum) {
        d.Tipo = TFscECFTipoDocumento::Outro;
        d.COO = m.COO;
    } else if (m.UltimoTipo == QLatin1String("CF") || m.UltimoTipo == QLatin1String("CFC")) {
        d.Tipo = m.UltimoTipo == QLatin1String("CF") ? TFscECFTipoDocumento::CupomFechado
                                                     : TFscECFTipoDocumento::CupomCancelado;
        // Uses the coupon's own number rather than m.COO, because a linked voucher steps the COO
        // on while the coupon remains the last fiscal document.
        d.COO = d.COOCupom = m.UltimoCupomCOO;
    } else if (m.UltimoTipo == QLatin1String("CAN")) {
        // A closed coupon is cancelled by a document of its own, so here there are two numbers:
        // that of the cancellation and that of the coupon it cancels.
        d.Tipo = TFscECFTipoDocumento::Cancelamento;
        d.COO = m.COO;
        d.COOCupom = m.UltimoCupomCOO;
    } else if (m.COO > 0) {
        d.Tipo = TFscECFTipoDocumento::Outro;
        d.COO = m.COO;
    }
    return d;
}

TDateTime TFscECF::DataMovimento() const
{
    Exige();
    // An open day keeps its date past midnight until the reduction Z; without an open day the
    // movement is today's.
    return FMem->DiaAberto ? FMem->DataMovimento : DateOf(Relogio());
}

// The state is worked out anew at each call, so it can change with the clock alone, without any
// operation.
TFscECFEstado TFscECF::Estado() const
{
    if (!FAtivo)
        return TFscECFEstado::estNaoInicializada;
    if (FDesligada)
        throw EFscECF(cNaoResponde);
    const TFscECFMemoria& m = *FMem;
    // An open document comes before the date checks, so a coupon still open at midnight can be
    // finished before the reduction Z is demanded.
    switch (m.Doc) {
    case docCupom:
        return m.Subtotalizado ? TFscECFEstado::estPagamento : TFscECFEstado::estVenda;
    case docGerencial:
    case docVinculado:
        return TFscECFEstado::estRelatorio;
    case docNaoFiscal:
        return TFscECFEstado::estNaoFiscal;
    default:
        break;
    }
    // A day opened on the 10th and still open on the 11th needs its reduction Z first.
    const TDateTime hoje = DateOf(Relogio());
    if (m.DiaAberto && hoje > m.DataMovimento)
        return TFscECFEstado::estRequerZ;
    // Compares the day the last reduction closed, not when it was printed. If yesterday's day is
    // reduced this morning, today is not blocked and goes on to ask for the reading X.
    if (!m.DiaAberto && !m.Reducoes.isEmpty() && m.Reducoes.last().DataMovimento == hoje)
        return TFscECFEstado::estBloqueada;
    if (!m.DiaAberto)
        return TFscECFEstado::estRequerX;
    return TFscECFEstado::estLivre;
}

bool TFscECF::GavetaAberta() const
{
    Exige();
    return FMem->Gaveta;
}

void TFscECF::SetGavetaAberta(bool v)
{
    // Changes the loaded memory only: it does nothing when none is loaded, and it reaches the
    // state file with the next Conclui.
    if (FMem)
        FMem->Gaveta = v;
}

QList<TFscECFAliquota> TFscECF::Aliquotas() const
{
    Exige();
    QList<TFscECFAliquota> r;
    // Flag has a different meaning in each list: for rates it tells T from S, for payment means
    // whether a linked voucher is allowed, for non-fiscal totals plus from minus. A Base of 1250
    // is given out as 12.5.
    for (const TTotal& t : FMem->Aliquotas)
        r << TFscECFAliquota { t.Indice, t.Base / 100.0, t.Flag ? 'T' : 'S', double(t.Valor) / 100.0 };
    return r;
}

QList<TFscECFFormaPagamento> TFscECF::FormasPagamento() const
{
    Exige();
    QList<TFscECFFormaPagamento> r;
    for (const TTotal& t : FMem->Formas)
        r << TFscECFFormaPagamento { t.Indice, t.Descricao, t.Flag, double(t.Valor) / 100.0 };
    return r;
}

QList<TFscECFComprovanteNaoFiscal> TFscECF::ComprovantesNaoFiscais() const
{
    Exige();
    QList<TFscECFComprovanteNaoFiscal> r;
    // The sign given out comes from Flag, which ProgramaComprovanteNaoFiscal sets from the type it
    // is handed.
    for (const TTotal& t : FMem->NaoFiscais)
        r << TFscECFComprovanteNaoFiscal { t.Indice, t.Descricao, t.Flag ? QStringLiteral("+") : QStringLiteral("-"),
            double(t.Valor) / 100.0, t.Contador };
    return r;
}

QList<TFscECFRelatorioGerencial> TFscECF::RelatoriosGerenciais() const
{
    Exige();
    QList<TFscECFRelatorioGerencial> r;
    for (const TTotal& t : FMem->Relatorios)
        r << TFscECFRelatorioGerencial { t.Indice, t.Descricao, t.Contador };
    return r;
}

QList<TFscECFTotalizadorNaoTributado> TFscECF::TotalizadoresNaoTributados() const
{
    Exige();
    return { { QStringLiteral("F1"), double(FMem->F) / 100.0 }, { QStringLiteral("I1"), double(FMem->I) / 100.0 },
        { QStringLiteral("N1"), double(FMem->N) / 100.0 } };
}

// This and the three methods after it only check that the printer answers: the lists above are
// built from the memory at each call, so there is nothing to fetch beforehand.
void TFscECF::LerTotaisAliquota()
{
    Exige();
}

void TFscECF::LerTotaisFormaPagamento()
{
    Exige();
}

void TFscECF::LerTotaisComprovanteNaoFiscal()
{
    Exige();
}

void TFscECF::LerTotaisTotalizadoresNaoTributados()
{
    Exige();
}

// ---- Documents

namespace {

// Blank entries print no line, so a coupon without a named customer has none of the three.
QStringList LinhasConsumidor(const QString& CPF_CNPJ, const QString& Nome, const QString& Endereco)
{
    QStringList l;
    if (!CPF_CNPJ.trimmed().isEmpty())
        l << QStringLiteral("CPF/CNPJ consumidor: ") + CPF_CNPJ.trimmed();
    if (!Nome.trimmed().isEmpty())
        l << QStringLiteral("NOME: ") + Nome.trimmed();
    if (!Endereco.trimmed().isEmpty())
        l << QStringLiteral("ENDEREÇO: ") + Endereco.trimmed();
    return l;
}

// Adds the open coupon's gross, discounts and surcharges (its subtotal adjustment among them)
// to the day and the grand total; returns the coupon's net.
qint64 SomaCupomAoDia(TFscECFMemoria& m)
{
    // Runs over cancelled items too: their gross and discount count as moved, and the caller puts
    // their net into the cancellations. It has to run before the items are cleared.
    qint64 bruto = 0, desc = 0, acresc = 0;
    for (const TItem& i : m.Itens) {
        bruto += i.Bruto;
        desc += i.Desconto;
        acresc += i.Acrescimo;
    }
    (m.AjusteSubtotal < 0 ? desc : acresc) += m.AjusteSubtotal < 0 ? -m.AjusteSubtotal : m.AjusteSubtotal;
    m.VB += bruto;
    m.GT += bruto;
    m.Desc += desc;
    m.Acresc += acresc;
    // Items of 10,00 and 5,00 with a discount of 1,00 add 1500 to the gross and 100 to the
    // discounts, and give back 1400.
    return bruto - desc + acresc;
}

// The totals block shared by both readings X and the reduction Z, which must call it before it
// sets the day's totals to zero.
QStringList BlocoTotais(const TFscECFMemoria& m)
{
    QStringList l;
    l << QStringLiteral("MOVIMENTO DO DIA: %1")
             .arg(DateOf(m.DataMovimento).ToQDate().toString(QStringLiteral("dd/MM/yyyy")));
    l << QStringLiteral("VENDA BRUTA DIÁRIA: %1").arg(Valor(m.VB));
    l << QStringLiteral("CANCELAMENTOS: %1").arg(Valor(m.Canc));
    l << QStringLiteral("DESCONTOS: %1").arg(Valor(m.Desc));
    l << QStringLiteral("ACRÉSCIMOS: %1").arg(Valor(m.Acresc));
    // Gross 100,00 with 10,00 cancelled, 5,00 of discounts and 2,00 of surcharges prints 87,00.
    l << QStringLiteral("VENDA LÍQUIDA: %1").arg(Valor(m.VB - m.Canc - m.Desc + m.Acresc));
    for (const TTotal& a : m.Aliquotas)
        l << QStringLiteral("%1 %2%3%: %4")
                 .arg(a.Indice, a.Flag ? QStringLiteral("T") : QStringLiteral("S"), Percentual(a.Base), Valor(a.Valor));
    l << QStringLiteral("F1: %1").arg(Valor(m.F));
    l << QStringLiteral("I1: %1").arg(Valor(m.I));
    l << QStringLiteral("N1: %1").arg(Valor(m.N));
    for (const TTotal& n : m.NaoFiscais)
        l << QStringLiteral("%1 %2: %3").arg(n.Indice, n.Descricao, Valor(n.Valor));
    for (const TTotal& f : m.Formas)
        l << QStringLiteral("%1 %2: %3").arg(f.Indice, f.Descricao, Valor(f.Valor));
    l << QStringLiteral("GRANDE TOTAL: %1").arg(Valor(m.GT));
    l << QStringLiteral("CRZ:%1 CRO:%2 CCF:%3 GNF:%4 GRG:%5 CDC:%6")
             .arg(Z(m.CRZ, 4), Z(m.CRO, 3), Z(m.CCF, 6), Z(m.GNF, 6), Z(m.GRG, 6), Z(m.CDC, 4));
    return l;
}

// Finds an entry by its index or by its description in any letter case. The index is compared as
// text, so "1" does not find "01". The first match wins, and -1 means none.
int IndiceDe(const QList<TTotal>& l, const QString& indiceOuDescricao)
{
    const QString alvo = indiceOuDescricao.trimmed();
    for (int i = 0; i < l.size(); ++i)
        if (l[i].Indice == alvo || l[i].Descricao.compare(alvo, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A totaliser the state refers to; a state that names one it lacks is refused, not indexed.
TTotal& Totalizador(QList<TTotal>& l, const QString& indice)
{
    const int i = IndiceDe(l, indice);
    if (i < 0)
        throw EFscECF(
            QStringLiteral("Estado do ECF virtual inconsistente: totalizador %1 desconhecido").arg(indice.left(20)));
    // A reference into the caller's list, valid until entries are added to it or taken away.
    return l[i];
}

// Turns the rate code of a sale into the key its value is totalled under: "F1", "I1" or "N1", or
// the index of a programmed rate. It accepts an index or a percentage, each with or without a
// leading T or S.
QString ChaveAliquota(const TFscECFMemoria& m, const QString& codigo)
{
    QString c = codigo.trimmed().toUpper();
    for (const char* k : { "F", "I", "N" }) {
        const QString l = QLatin1String(k);
        if (c == l || c == l + l || c == l + QLatin1Char('1'))
            return l + QLatin1Char('1');
    }
    int tipo = 0; // 1 ICMS, 2 ISSQN
    if (c.startsWith(QLatin1Char('T')) || c.startsWith(QLatin1Char('S'))) {
        tipo = c.startsWith(QLatin1Char('T')) ? 1 : 2;
        c = c.mid(1);
    }
    // Without a leading letter either kind of rate will do; with one, only rates of that kind are
    // considered.
    auto serve = [tipo](const TTotal& a) { return tipo == 0 || a.Flag == (tipo == 1); };
    // Two bare digits are first tried as an index, and only if no such index fits as a percentage.
    // With seven rates programmed, "07" is the seventh rate, while "7" or "7%" means seven
    // percent.
    if (c.size() == 2 && c[0].isDigit() && c[1].isDigit())
        for (const TTotal& a : m.Aliquotas)
            if (a.Indice == c && serve(a))
                return a.Indice;
    bool ok = false;
    const double v = QString(c).remove(QLatin1Char('%')).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (ok && std::isfinite(v) && v >= 0 && v < 100) {
        // "T12,50" arrives here as 12.5 and is looked up as 1250. Rounding rather than cutting
        // keeps a product slightly under the whole number from missing its rate.
        const int base = int(std::lround(v * 100));
        for (const TTotal& a : m.Aliquotas)
            if (a.Base == base && serve(a))
                return a.Indice;
    }
    throw EFscECF(QStringLiteral("Alíquota não programada: %1").arg(codigo.left(20)));
}

// The label printed on the item line: a rate's index becomes its letter and percentage, while F1,
// I1 and N1 are printed as they are.
QString RotuloChave(const TFscECFMemoria& m, const QString& chave)
{
    for (const TTotal& a : m.Aliquotas)
        if (a.Indice == chave)
            return (a.Flag ? QStringLiteral("T") : QStringLiteral("S")) + Percentual(a.Base) + QLatin1Char('%');
    return chave;
}

// Adds to the totaliser of a key. The value may be negative, which is how CancelaCupom takes a
// coupon back out.
void SomaChave(TFscECFMemoria& m, const QString& chave, qint64 v)
{
    if (chave == QLatin1String("F1"))
        m.F += v;
    else if (chave == QLatin1String("I1"))
        m.I += v;
    else if (chave == QLatin1String("N1"))
        m.N += v;
    else
        for (TTotal& a : m.Aliquotas)
            if (a.Indice == chave)
                a.Valor += v;
}

// The coupon's net per totaliser, the subtotal adjustment shared in proportion (the last
// totaliser takes what rounding leaves).
QMap<QString, qint64> PorChave(const TFscECFMemoria& m)
{
    QMap<QString, qint64> r;
    // The map sorts its keys, so the order of first sale is kept apart. The last key in this order
    // is the one that takes the rounding rest.
    QStringList ordem;
    for (const TItem& i : m.Itens)
        if (!i.Cancelado) {
            if (!r.contains(i.Chave))
                ordem << i.Chave;
            r[i.Chave] += i.Liquido();
        }
    const qint64 base = m.TotalItens();
    qint64 resto = m.AjusteSubtotal;
    // With 1000 under one key, 500 under the next and a discount of 100, the first share is -100 *
    // 1000 / 1500, rounded to -67, and the last takes the remaining -33. The keys end at 933 and
    // 467, which add up to the 1400 charged. The test on base avoids dividing by zero.
    for (int k = 0; k < ordem.size() && base != 0; ++k) {
        const qint64 parte = k == ordem.size() - 1 ? resto : Divide(m.AjusteSubtotal * r[ordem[k]], base);
        r[ordem[k]] += parte;
        resto -= parte;
    }
    return r;
}

// Does nothing when the day is already open, so a pending day keeps its own date when the
// reduction Z calls this.
void NovoDia(TFscECFMemoria& m, TDateTime hoje)
{
    if (m.DiaAberto)
        return;
    m.DiaAberto = true;
    m.DataMovimento = hoje;
    // The number before the day's first document, so this must run before Abre steps the counter.
    // ReducaoZ adds 1: from 120 the first document is 121.
    m.COOInicial = m.COO;
}

} // namespace

// Starts a document: steps the COO in the caller's copy and gives the heading lines. The new
// number lasts only if the caller reaches Conclui, so a refused operation uses up none.
QStringList TFscECF::Abre(TFscECFMemoria& m, const QString& tipo, const QString& titulo) const
{
    Avanca(m.COO, 999999);
    // The clock is read once, so the mark and the printed time of a document agree.
    const TDateTime agora = Relogio();
    return { Marca(m.COO, tipo, agora), QStringLiteral("TIVENCO ECF VIRTUAL"),
        QStringLiteral("NS: %1 ECF: 001").arg(m.NumSerie), QStringLiteral("%1 COO:%2").arg(Momento(agora), Z(m.COO, 6)),
        titulo };
}

// Lets only the free state through and turns the others into messages. A pending reading X or
// reduction Z therefore stops new coupons, vouchers and reports.
void TFscECF::ExigeLivre() const
{
    switch (Estado()) {
    case TFscECFEstado::estLivre:
        return;
    case TFscECFEstado::estVenda:
    case TFscECFEstado::estPagamento:
        throw EFscECF(QStringLiteral("Cupom Fiscal aberto"));
    case TFscECFEstado::estRelatorio:
        throw EFscECF(FMem->Doc == docVinculado ? QStringLiteral("Comprovante de Crédito ou Débito aberto")
                                                : QStringLiteral("Relatório Gerencial aberto"));
    case TFscECFEstado::estNaoFiscal:
        throw EFscECF(QStringLiteral("Comprovante Não-Fiscal aberto"));
    case TFscECFEstado::estBloqueada:
        throw EFscECF(QStringLiteral("ECF bloqueado: Redução Z do dia já emitida"));
    case TFscECFEstado::estRequerZ:
        throw EFscECF(QStringLiteral("Redução Z pendente"));
    case TFscECFEstado::estRequerX:
        throw EFscECF(QStringLiteral("Leitura X do início do dia pendente"));
    default:
        throw EFscECF(QStringLiteral("ECF em estado desconhecido"));
    }
}

// Milder than ExigeLivre: it refuses only when a document is open, using ExigeLivre's messages.
// Pending or blocked days pass, as the readings and the reduction Z must work in them; a caller
// that minds a blocked day checks that itself.
void TFscECF::ExigeSemDocumento() const
{
    switch (Estado()) {
    case TFscECFEstado::estVenda:
    case TFscECFEstado::estPagamento:
    case TFscECFEstado::estRelatorio:
    case TFscECFEstado::estNaoFiscal:
        ExigeLivre();
        break;
    default:
        break;
    }
}

// Requires the coupon to be in one phase: selling when pagamento is false, paying when it is true.
// Any other state gets a message saying what stands in the way.
void TFscECF::ExigeCupom(bool pagamento) const
{
    const TFscECFEstado e = Estado();
    if (e == (pagamento ? TFscECFEstado::estPagamento : TFscECFEstado::estVenda))
        return;
    if (e == TFscECFEstado::estVenda)
        throw EFscECF(QStringLiteral("Cupom Fiscal não subtotalizado"));
    if (e == TFscECFEstado::estPagamento)
        throw EFscECF(QStringLiteral("Cupom Fiscal em fase de pagamento"));
    throw EFscECF(QStringLiteral("Cupom Fiscal não está aberto"));
}

// ---- Fiscal coupon

void TFscECF::AbreCupom(const QString& CPF_CNPJ, const QString& Nome, const QString& Endereco, bool ModoPreVenda)
{
    // Made before the checks, so a call they refuse still counts towards a scripted refusal, and
    // the destructor lowers the waiting flag.
    TRequisicao requisicao(*this, QStringLiteral("AbreCupom"));
    Q_UNUSED(ModoPreVenda);
    Imprimindo();
    ExigeLivre();
    // Changes go to a copy. Whatever throws before Conclui leaves FMem, the state file and the
    // paper as they were; the operations below follow the same pattern.
    TFscECFMemoria m = *FMem;
    // The coupon counter steps here and the document counter inside Abre, both in the copy.
    Avanca(m.CCF, 999999);
    QStringList l = Abre(m, QStringLiteral("CF"), QStringLiteral("CUPOM FISCAL"));
    l << QStringLiteral("CCF:%1").arg(Z(m.CCF, 6));
    l << LinhasConsumidor(CPF_CNPJ, Nome, Endereco);
    l << QStringLiteral("ITEM CÓDIGO DESCRIÇÃO QTD UN VL UNIT(R$) ST VL ITEM(R$)");
    m.Doc = docCupom;
    m.Subtotalizado = false;
    m.AjusteSubtotal = 0;
    m.Itens.clear();
    m.Pagamentos.clear();
    m.UltimoTipo = QStringLiteral("CF");
    // Remembered apart from m.COO, which moves on with later documents; the cancellation and the
    // linked voucher look the coupon up by this number.
    m.UltimoCupomCOO = m.COO;
    m.Gaveta = false;
    Conclui(m, l);
    // The event comes before Feita, so its handler also runs when a refusal scripted for after the
    // step is about to be thrown.
    Dispara(TFscECFDepois::AbreCupom);
    requisicao.Feita();
}

// Checks and converts the values, works out gross and adjustment in cents, and adds the item.
// Quantity and unit price are counted in thousandths, and the item takes the totaliser key found
// for its rate.
void TFscECF::VendeItem(const QString& Codigo, const QString& Descricao, const QString& AliquotaECF, double Qtd,
    double ValorUnitario, double ValorDescontoAcrescimo, const QString& Unidade, const QString& DescontoAcrescimoTipo,
    const QString& DescontoAcrescimo, int CodDepartamento)
{
    TRequisicao requisicao(*this, QStringLiteral("VendeItem"));
    Q_UNUSED(CodDepartamento);
    Imprimindo();
    ExigeCupom(false);
    TFscECFMemoria m = *FMem;
    // Cancelled items count towards this limit, since they remain in the list.
    if (m.Itens.size() >= 999)
        throw EFscECF(QStringLiteral("Número máximo de itens atingido"));
    const QString chave = ChaveAliquota(m, AliquotaECF);
    // Written as a negated comparison so that a value that is not a number is refused as well; the
    // two checks below do the same.
    if (!(Qtd > 0) || Qtd > 99999.999)
        throw EFscECF(QStringLiteral("Quantidade inválida"));
    if (!(ValorUnitario > 0) || ValorUnitario > 9999999.999)
        throw EFscECF(QStringLiteral("Valor unitário inválido"));
    if (!(ValorDescontoAcrescimo >= 0) || ValorDescontoAcrescimo > 9999999.99)
        throw EFscECF(QStringLiteral("Valor de desconto ou acréscimo inválido"));
    // The limits above keep the product in range: at most about 1e8 thousandths of quantity times
    // 1e10 of price, or 1e18, which fits in 64 bits.
    const qint64 qtd = Fixo(Qtd, 1000, QStringLiteral("Quantidade"));
    const qint64 unit = Fixo(ValorUnitario, 1000, QStringLiteral("Valor unitário"));
    TItem item;
    item.Numero = m.Itens.isEmpty() ? 1 : m.Itens.last().Numero + 1;
    item.Chave = chave;
    // Cut to the cent, never rounded: the item's value the till charges (a truncating printer).
    item.Bruto = qtd * unit / 10000;
    // Quantity 1,255 at 9,99 is 1255 * 9990 = 12537450, and divided by 10000 this is 1253 cents. A
    // quantity of 0,001 at 1,00 comes to 0 and is refused here.
    if (item.Bruto <= 0)
        throw EFscECF(QStringLiteral("Valor do item inválido"));
    qint64 ajuste = 0;
    if (ValorDescontoAcrescimo > 0) {
        if (DescontoAcrescimoTipo.trimmed() == QLatin1String("%")) {
            // Only a discount is held below 100 percent; a surcharge may double the price or more.
            if (ValorDescontoAcrescimo >= 100 && DescontoAcrescimo.trimmed().toUpper() != QLatin1String("A"))
                throw EFscECF(QStringLiteral("Desconto maior ou igual ao valor do item"));
            // The percentage is taken in hundredths: 10% is 1000, and on 1253 cents gives 1253000
            // / 10000, rounded to 125.
            ajuste = Divide(item.Bruto * Fixo(ValorDescontoAcrescimo, 100, QStringLiteral("Percentual")), 10000);
        } else {
            ajuste = Fixo(ValorDescontoAcrescimo, 100, QStringLiteral("Valor de desconto ou acréscimo"));
        }
    }
    // Anything other than "A" counts as a discount.
    const bool acrescimo = DescontoAcrescimo.trimmed().toUpper() == QLatin1String("A");
    // A discount must leave at least one cent, whether it came as a percentage or as an amount.
    if (!acrescimo && ajuste >= item.Bruto)
        throw EFscECF(QStringLiteral("Desconto maior ou igual ao valor do item"));
    (acrescimo ? item.Acrescimo : item.Desconto) = ajuste;
    QStringList l;
    l << QStringLiteral("%1 %2 %3 %4 %5 X %6 %7 %8")
             .arg(Z(item.Numero, 3), Codigo.trimmed(), Descricao.trimmed(), Milesimos(qtd), Unidade.trimmed(),
                 Milesimos(unit), RotuloChave(m, chave), Valor(item.Bruto));
    if (item.Desconto > 0)
        l << QStringLiteral("desconto item %1 -%2").arg(Z(item.Numero, 3), Valor(item.Desconto));
    if (item.Acrescimo > 0)
        l << QStringLiteral("acréscimo item %1 +%2").arg(Z(item.Numero, 3), Valor(item.Acrescimo));
    m.Itens << item;
    Conclui(m, l);
    requisicao.Feita();
}

// Marks an item of the open coupon as cancelled, which is possible only before the subtotal. The
// item stays in the list with its values, because FechaCupom still counts it as sold and then
// cancelled.
void TFscECF::CancelaItemVendido(int NumItem)
{
    TRequisicao requisicao(*this, QStringLiteral("CancelaItemVendido"));
    Imprimindo();
    ExigeCupom(false);
    TFscECFMemoria m = *FMem;
    for (TItem& i : m.Itens) {
        if (i.Numero != NumItem)
            continue;
        if (i.Cancelado)
            throw EFscECF(QStringLiteral("Item %1 já cancelado").arg(NumItem));
        i.Cancelado = true;
        Conclui(m, { QStringLiteral("cancelamento item %1 -%2").arg(Z(NumItem, 3), Valor(i.Liquido())) });
        requisicao.Feita();
        return;
    }
    throw EFscECF(QStringLiteral("Item %1 não existe no cupom").arg(NumItem));
}

// Ends the selling phase. The sign of DescontoAcrescimo decides: below zero it is a discount on
// the whole coupon, above zero a surcharge.
void TFscECF::SubtotalizaCupom(double DescontoAcrescimo, const QString& MensagemRodape)
{
    TRequisicao requisicao(*this, QStringLiteral("SubtotalizaCupom"));
    Q_UNUSED(MensagemRodape);
    Imprimindo();
    ExigeCupom(false);
    TFscECFMemoria m = *FMem;
    // Also refuses a coupon whose items have been cancelled one by one.
    if (m.TotalItens() <= 0)
        throw EFscECF(QStringLiteral("Cupom sem itens vendidos"));
    const qint64 ajuste = Fixo(DescontoAcrescimo, 100, QStringLiteral("Valor de desconto ou acréscimo"));
    // The coupon must remain above zero: on 1000 cents an adjustment of -999 passes and -1000 is
    // refused.
    if (ajuste <= -m.TotalItens())
        throw EFscECF(QStringLiteral("Desconto maior ou igual ao total do cupom"));
    m.AjusteSubtotal = ajuste;
    // This flag is what moves Estado from selling to paying, so from here VendeItem and
    // CancelaItemVendido are refused.
    m.Subtotalizado = true;
    QStringList l { QStringLiteral("SUBTOTAL R$ %1").arg(Valor(m.TotalItens())) };
    if (ajuste < 0)
        l << QStringLiteral("DESCONTO R$ %1").arg(Valor(ajuste));
    if (ajuste > 0)
        l << QStringLiteral("ACRÉSCIMO R$ %1").arg(Valor(ajuste));
    l << QStringLiteral("TOTAL R$ %1").arg(Valor(m.Liquido()));
    Conclui(m, l);
    requisicao.Feita();
}

// Records one payment of a subtotalled coupon. It may exceed what is still owed; the difference
// becomes change when the coupon is closed.
void TFscECF::EfetuaPagamento(
    const QString& CodFormaPagto, double Valor_, const QString& Observacao, bool ImprimeVinculado, int CodMeioPagamento)
{
    TRequisicao requisicao(*this, QStringLiteral("EfetuaPagamento"));
    Q_UNUSED(ImprimeVinculado);
    Q_UNUSED(CodMeioPagamento);
    Imprimindo();
    ExigeCupom(true);
    TFscECFMemoria m = *FMem;
    const int f = IndiceDe(m.Formas, CodFormaPagto);
    if (f < 0)
        throw EFscECF(QStringLiteral("Forma de pagamento não programada: %1").arg(CodFormaPagto.left(20)));
    const qint64 v = Fixo(Valor_, 100, QStringLiteral("Valor do pagamento"));
    if (v <= 0)
        throw EFscECF(QStringLiteral("Valor do pagamento inválido"));
    // Refuses a payment once the total is covered. On 12,53 a first payment of 20,00 is accepted
    // and a second one is not, so only the last payment can contain change.
    if (m.Pago() >= m.Liquido())
        throw EFscECF(QStringLiteral("Cupom já totalmente pago"));
    // Keeps the index of the means even when the caller gave its description, so later lookups do
    // not depend on spelling.
    m.Pagamentos << TPagamento { m.Formas[f].Indice, v };
    QStringList l { QStringLiteral("%1 %2").arg(m.Formas[f].Descricao, Valor(v)) };
    if (!Observacao.trimmed().isEmpty())
        l << Observacao.trimmed();
    Conclui(m, l);
    requisicao.Feita();
}

// Closes a paid coupon: works out the change, adds the coupon to the day, the rates and the
// payment means, and keeps what CancelaCupom needs to take it back. The totals must be added
// before the items are cleared further down.
void TFscECF::FechaCupom(const QString& Observacao, int IndiceBMP)
{
    TRequisicao requisicao(*this, QStringLiteral("FechaCupom"));
    Q_UNUSED(IndiceBMP);
    Imprimindo();
    ExigeCupom(true);
    TFscECFMemoria m = *FMem;
    const qint64 liquido = m.Liquido(), pago = m.Pago();
    if (pago < liquido)
        throw EFscECF(QStringLiteral("Pagamento não efetuado: faltam R$ %1").arg(Valor(liquido - pago)));
    QList<TPagamento> pagos = m.Pagamentos;
    // The change comes out of the last means paid.
    if (pagos.isEmpty())
        throw EFscECF(QStringLiteral("Pagamento não efetuado"));
    // Payments of 10,00 and 5,00 on 12,53 give 2,47 of change, and the last becomes 2,53. It stays
    // above zero, because the payments before it did not cover the total.
    pagos.last().Valor -= pago - liquido;
    QStringList l;
    if (pago > liquido)
        l << QStringLiteral("TROCO R$ %1").arg(Valor(pago - liquido));
    for (const QString& o : Observacao.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        if (!o.trimmed().isEmpty())
            l << o;
    l << QStringLiteral("FIM DO CUPOM FISCAL");
    SomaCupomAoDia(m);
    // SomaCupomAoDia has counted these items as sold. One of 5,00 with a discount of 1,00 added
    // 5,00 to the gross and 1,00 to the discounts, so its net of 4,00 under cancellations brings
    // it back to zero.
    for (const TItem& i : m.Itens)
        if (i.Cancelado)
            m.Canc += i.Liquido();
    // Kept after closing, so that a cancellation can reverse exactly these shares instead of
    // computing them again.
    m.UltimoPorChave = PorChave(m);
    for (auto it = m.UltimoPorChave.cbegin(); it != m.UltimoPorChave.cend(); ++it)
        SomaChave(m, it.key(), it.value());
    for (const TPagamento& p : pagos)
        Totalizador(m.Formas, p.Forma).Valor += p.Valor;
    // Kept with the change already taken off. The linked voucher measures its limit by these
    // amounts, and the cancellation subtracts them.
    m.UltimosPagamentos = pagos;
    m.UltimoLiquido = liquido;
    m.UltimoTipo = QStringLiteral("CF");
    // With the document gone, Estado goes back to judging by the day. The handler of the closing
    // event below already finds the coupon closed.
    m.Doc = docNenhum;
    m.Subtotalizado = false;
    m.AjusteSubtotal = 0;
    m.Itens.clear();
    m.Pagamentos.clear();
    Conclui(m, l);
    Dispara(TFscECFDepois::FechaCupom);
    requisicao.Feita();
}

// Handles two cases: an open coupon is ended in place under its own COO, while a closed one gets a
// cancellation document with a new COO. NumCOOCancelar only confirms which coupon is meant, and 0
// skips that check.
void TFscECF::CancelaCupom(int NumCOOCancelar)
{
    TRequisicao requisicao(*this, QStringLiteral("CancelaCupom"));
    Imprimindo();
    TFscECFMemoria m = *FMem;
    const TFscECFEstado e = Estado();
    if (e == TFscECFEstado::estVenda || e == TFscECFEstado::estPagamento) {
        if (NumCOOCancelar != 0 && NumCOOCancelar != m.COO)
            throw EFscECF(QStringLiteral("COO %1 não é o do cupom aberto").arg(NumCOOCancelar));
        // Everything sold counts as sold and then cancelled.
        const qint64 valor = SomaCupomAoDia(m);
        // The net of the cancelled coupon goes back out of the day's sales, while the grand total
        // keeps its gross. Rates and payment means need no reversal, because they are filled only
        // by FechaCupom.
        m.Canc += valor;
        m.Doc = docNenhum;
        m.Subtotalizado = false;
        m.AjusteSubtotal = 0;
        m.Itens.clear();
        m.Pagamentos.clear();
        m.UltimoTipo = QStringLiteral("CFC");
        Conclui(m, { QStringLiteral("CUPOM FISCAL CANCELADO"), QStringLiteral("VALOR R$ %1").arg(Valor(valor)) });
        requisicao.Feita();
        return;
    }
    // Allows the cancellation also when the day has passed and the reduction Z is pending.
    ExigeSemDocumento();
    // Only the last coupon can be cancelled, and only while UltimoTipo is still "CF". A reading, a
    // management report or a non-fiscal voucher in between rules it out; a linked voucher does
    // not.
    if (m.UltimoTipo != QLatin1String("CF") || (NumCOOCancelar != 0 && NumCOOCancelar != m.UltimoCupomCOO))
        throw EFscECF(QStringLiteral("Último documento não é um Cupom Fiscal"));
    // Abre steps m.COO only, so UltimoCupomCOO still names the cancelled coupon in the lines
    // below.
    QStringList l = Abre(m, QStringLiteral("CAN"), QStringLiteral("CUPOM FISCAL CANCELADO"));
    l << QStringLiteral("COO do cupom cancelado: %1").arg(Z(m.UltimoCupomCOO, 6))
      << QStringLiteral("VALOR R$ %1").arg(Valor(m.UltimoLiquido));
    // Gross, discounts and surcharges of the coupon stay in the day's totals; adding its net to
    // the cancellations is what brings the net sales back.
    m.Canc += m.UltimoLiquido;
    for (auto it = m.UltimoPorChave.cbegin(); it != m.UltimoPorChave.cend(); ++it)
        SomaChave(m, it.key(), -it.value());
    for (const TPagamento& p : m.UltimosPagamentos) {
        const int f = IndiceDe(m.Formas, p.Forma);
        // A payment means that cannot be found is passed over, so it does not stop the
        // cancellation.
        if (f >= 0)
            m.Formas[f].Valor -= p.Valor;
    }
    // The new type and the cleared lists keep the same coupon from being taken back twice.
    m.UltimoTipo = QStringLiteral("CAN");
    m.UltimoPorChave.clear();
    m.UltimosPagamentos.clear();
    Conclui(m, l);
    requisicao.Feita();
}

// ---- Linked vouchers and management reports

namespace {
// Splits a text into printed lines with any of the three line ends. Just one final break is
// dropped, so "a" with a break is one line, while an empty line written on purpose at the end
// survives.
QStringList LinhasDe(const QString& texto)
{
    QString t = texto;
    if (t.endsWith(QLatin1String("\r\n")))
        t.chop(2);
    else if (t.endsWith(QLatin1Char('\n')) || t.endsWith(QLatin1Char('\r')))
        t.chop(1);
    return t.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}
} // namespace

void TFscECF::AbreCupomVinculado(const QString& COO, const QString& CodFormaPagto, double Valor_)
{
    Imprimindo();
    ExigeLivre();
    TFscECFMemoria m = *FMem;
    bool ok = false;
    const int coo = COO.trimmed().toInt(&ok);
    // The voucher must name the last coupon, and that coupon must be closed and not cancelled: a
    // cancellation changes UltimoTipo and is refused here.
    if (!ok || m.UltimoTipo != QLatin1String("CF") || coo != m.UltimoCupomCOO)
        throw EFscECF(QStringLiteral("Cupom Fiscal %1 não admite comprovante vinculado").arg(COO.trimmed().left(10)));
    const int f = IndiceDe(m.Formas, CodFormaPagto);
    if (f < 0)
        throw EFscECF(QStringLiteral("Forma de pagamento não programada: %1").arg(CodFormaPagto.left(20)));
    // For payment means, Flag says whether a linked voucher is allowed, as programmed by
    // ProgramaFormaPagamento.
    if (!m.Formas[f].Flag)
        throw EFscECF(QStringLiteral("Forma de pagamento não permite comprovante vinculado"));
    // Adds up what the coupon received through this means, in case it was used in more than one
    // payment; the change has already been taken off.
    qint64 pago = 0;
    for (const TPagamento& p : m.UltimosPagamentos)
        if (p.Forma == m.Formas[f].Indice)
            pago += p.Valor;
    const qint64 v = Fixo(Valor_, 100, QStringLiteral("Valor"));
    if (v <= 0 || v > pago)
        throw EFscECF(QStringLiteral("Valor do comprovante vinculado maior que o pago no cupom"));
    Avanca(m.GNF, 999999);
    Avanca(m.CDC, 9999);
    QStringList l = Abre(m, QStringLiteral("CC"), QStringLiteral("COMPROVANTE CRÉDITO OU DÉBITO"));
    l << QStringLiteral("GNF:%1 CDC:%2").arg(Z(m.GNF, 6), Z(m.CDC, 4))
      << QStringLiteral("COO do documento vinculado: %1").arg(Z(coo, 6))
      << QStringLiteral("%1 %2").arg(m.Formas[f].Descricao, Valor(v));
    // The coupon stays the last fiscal document: a card voucher does not stop its cancellation.
    m.Doc = docVinculado;
    Conclui(m, l);
}

void TFscECF::LinhaCupomVinculado(const QString& Linha)
{
    Imprimindo();
    if (FMem->Doc != docVinculado)
        throw EFscECF(QStringLiteral("Comprovante de Crédito ou Débito não está aberto"));
    // Hands over the current memory unchanged, so the step only adds lines to the paper.
    Conclui(*FMem, LinhasDe(Linha));
}

void TFscECF::AbreRelatorioGerencial(int Indice)
{
    Imprimindo();
    ExigeLivre();
    TFscECFMemoria m = *FMem;
    // An index of 0 or less takes the first report, if there is one. Other numbers are formatted
    // in the way Posiciona builds the indexes, so that the text comparison matches.
    const int r = Indice <= 0 ? (m.Relatorios.isEmpty() ? -1 : 0) : IndiceDe(m.Relatorios, Z(Indice, 2));
    if (r < 0)
        throw EFscECF(QStringLiteral("Relatório Gerencial não programado: %1").arg(Indice));
    Avanca(m.GNF, 999999);
    Avanca(m.GRG, 999999);
    m.Relatorios[r].Contador++;
    QStringList l = Abre(m, QStringLiteral("RG"), QStringLiteral("RELATÓRIO GERENCIAL"));
    l << QStringLiteral("GNF:%1 GRG:%2").arg(Z(m.GNF, 6), Z(m.GRG, 6))
      << QStringLiteral("%1 %2").arg(m.Relatorios[r].Indice, m.Relatorios[r].Descricao);
    m.Doc = docGerencial;
    // From here the coupon before the report can no longer be cancelled, since it is not the last
    // document any more.
    m.UltimoTipo = QStringLiteral("RG");
    Conclui(m, l);
    Dispara(TFscECFDepois::AbreRelatorioGerencial);
}

void TFscECF::LinhaRelatorioGerencial(const QString& Linha, int IndiceBMP)
{
    Q_UNUSED(IndiceBMP);
    Imprimindo();
    if (FMem->Doc != docGerencial)
        throw EFscECF(QStringLiteral("Relatório Gerencial não está aberto"));
    Conclui(*FMem, LinhasDe(Linha));
}

// Closes a management report as well as a linked voucher. UltimoTipo is not touched, so after a
// voucher the coupon is still the one that can be cancelled.
void TFscECF::FechaRelatorio()
{
    try {
        Imprimindo();
        if (FMem->Doc != docGerencial && FMem->Doc != docVinculado)
            throw EFscECF(QStringLiteral("Não há relatório aberto"));
        TFscECFMemoria m = *FMem;
        m.Doc = docNenhum;
        Conclui(m, { QStringLiteral("FIM DO RELATÓRIO") });
    } catch (const EFscECF&) {
        // The handler is told and the same exception goes on to the caller; nothing was changed,
        // so the document is still open.
        if (OnErrorFechaRelatorio)
            OnErrorFechaRelatorio();
        throw;
    }
    // Outside the try, so an error thrown by this handler is not reported as a failure to close.
    Dispara(TFscECFDepois::FechaRelatorio);
}

// Puts the identification into lines in a fixed order and prints them as one management report,
// opened and closed by RelatorioInteiro.
void TFscECF::PafMF_RelIdentificacaoPafECF(const TFscECFIdentificacaoPAF& Identificacao, int IndiceRelatorio)
{
    const TFscECFIdentificacaoPAF& i = Identificacao;
    QStringList l { QStringLiteral("IDENTIFICAÇÃO DO PAF-ECF"), QStringLiteral("NÚMERO DO LAUDO: ") + i.NumeroLaudo,
        QStringLiteral("VERSÃO DA ER-PAF-ECF: ") + i.VersaoER, QStringLiteral("EMPRESA DESENVOLVEDORA"),
        QStringLiteral("RAZÃO SOCIAL: ") + i.Empresa.RazaoSocial, QStringLiteral("CNPJ: ") + i.Empresa.CNPJ,
        QStringLiteral("ENDEREÇO: ") + i.Empresa.Endereco,
        QStringLiteral("CIDADE/UF: %1/%2").arg(i.Empresa.Cidade, i.Empresa.UF), QStringLiteral("CEP: ") + i.Empresa.CEP,
        QStringLiteral("TELEFONE: ") + i.Empresa.Telefone, QStringLiteral("CONTATO: ") + i.Empresa.Contato,
        QStringLiteral("E-MAIL: ") + i.Empresa.Email, QStringLiteral("PROGRAMA"),
        QStringLiteral("NOME COMERCIAL: ") + i.Paf.Nome, QStringLiteral("VERSÃO: ") + i.Paf.Versao,
        QStringLiteral("PRINCIPAL ARQUIVO EXECUTÁVEL: ") + i.Paf.PrincipalExe.Nome,
        QStringLiteral("MD5: ") + i.Paf.PrincipalExe.MD5,
        QStringLiteral("ARQUIVO DA LISTA DE AUTENTICADOS: ") + i.ArquivoListaAutenticados.Nome,
        QStringLiteral("MD5: ") + i.ArquivoListaAutenticados.MD5, QStringLiteral("DEMAIS ARQUIVOS") };
    for (const TFscECFArquivoPAF& a : i.OutrosArquivos)
        l << a.Nome << QStringLiteral("MD5: ") + a.MD5;
    l << QStringLiteral("ECFs AUTORIZADOS");
    l << i.ECFsAutorizados;
    RelatorioInteiro(l, IndiceRelatorio);
}

void TFscECF::PafMF_RelParametrosConfiguracao(const TFscECFIdentificacaoPAF& Identificacao, int IndiceRelatorio)
{
    // Checked before the report is opened, so missing parameters neither print anything nor use up
    // a number.
    if (!Identificacao.Parametros)
        throw EFscECF(QStringLiteral("Parâmetros de configuração não informados"));
    const TFscECFParametrosPAF& p = *Identificacao.Parametros;
    QStringList l { QStringLiteral("PARÂMETROS DE CONFIGURAÇÃO"),
        QStringLiteral("NÚMERO DO LAUDO: ") + Identificacao.NumeroLaudo,
        QStringLiteral("NOME COMERCIAL: ") + Identificacao.Paf.Nome,
        QStringLiteral("VERSÃO: ") + Identificacao.Paf.Versao,
        QStringLiteral("PERFIL DE REQUISITO CONFIGURADO: ") + p.PerfilRequisitos, QStringLiteral("FUNCIONALIDADES"),
        QStringLiteral("TIPO DE FUNCIONAMENTO: ") + p.TipoFuncionamento,
        QStringLiteral("TIPO DE DESENVOLVIMENTO: ") + p.TipoDesenvolvimento,
        QStringLiteral("INTEGRAÇÃO DO PAF-ECF: ") + p.Integracao };
    // Adds one yes-or-no line. The labels are UTF-8 literals with accents, hence the explicit
    // conversion.
    const auto marca = [&l](const char* rotulo, bool sim) {
        l << QString::fromUtf8(rotulo) + (sim ? QStringLiteral(": SIM") : QStringLiteral(": NÃO"));
    };
    l << QStringLiteral("PARÂMETROS PARA NÃO CONCOMITÂNCIA");
    marca("PRÉ-VENDA", p.PreVenda);
    marca("DAV POR ECF", p.DAVECF);
    marca("DAV IMPRESSO EM IMPRESSORA NÃO FISCAL", p.DAVImpressoraNaoFiscal);
    marca("DAV-OS", p.DAVOS);
    l << QStringLiteral("APLICAÇÕES ESPECIAIS");
    marca("TAB. ÍNDICE TÉCNICO DE PRODUÇÃO", p.IndiceTecnicoProducao);
    marca("POSTO REVENDEDOR DE COMBUSTÍVEIS", p.PostoCombustiveis);
    marca("BAR/RESTAURANTE - ECF-RESTAURANTE", p.RestauranteECF);
    marca("BAR/RESTAURANTE - ECF-COMUM", p.RestauranteComum);
    marca("FARMÁCIA DE MANIPULAÇÃO", p.FarmaciaManipulacao);
    marca("OFICINA DE CONSERTO", p.OficinaConserto);
    marca("TRANSPORTE DE PASSAGEIROS", p.TransportePassageiros);
    RelatorioInteiro(l, IndiceRelatorio);
}

void TFscECF::RelatorioInteiro(const QStringList& Linhas, int IndiceRelatorio)
{
    // Outside the try: if the report does not open, there is nothing to close.
    AbreRelatorioGerencial(IndiceRelatorio);
    try {
        // Sent as one text and split again by LinhasDe, so the lines reach the state and the paper
        // in a single step.
        LinhaRelatorioGerencial(Linhas.join(QStringLiteral("\r\n")));
    } catch (const EFscECF&) {
        // The report is closed with what was printed; the failure is the caller's to see.
        try {
            FechaRelatorio();
        } catch (const EFscECF&) {
        }
        // Passes on the failure of the printing. An error from the attempt to close has been
        // dropped above, so it cannot hide the first cause.
        throw;
    }
    FechaRelatorio();
}

// ---- Non-fiscal vouchers

void TFscECF::AbreNaoFiscal(const QString& CPF_CNPJ, const QString& Nome, const QString& Endereco)
{
    Imprimindo();
    ExigeLivre();
    TFscECFMemoria m = *FMem;
    Avanca(m.GNF, 999999);
    QStringList l = Abre(m, QStringLiteral("NF"), QStringLiteral("COMPROVANTE NÃO-FISCAL"));
    l << QStringLiteral("GNF:%1").arg(Z(m.GNF, 6));
    l << LinhasConsumidor(CPF_CNPJ, Nome, Endereco);
    m.Doc = docNaoFiscal;
    m.UltimoTipo = QStringLiteral("NF");
    // This map also holds the items of a non-fiscal voucher, by totaliser index. What the last
    // coupon left there must go first, or it would be totalled with them.
    m.UltimoPorChave.clear();
    Conclui(m, l);
}

void TFscECF::RegistraItemNaoFiscal(const QString& CodCNF, double Valor_, const QString& Obs)
{
    Imprimindo();
    if (FMem->Doc != docNaoFiscal)
        throw EFscECF(QStringLiteral("Comprovante Não-Fiscal não está aberto"));
    TFscECFMemoria m = *FMem;
    const int c = IndiceDe(m.NaoFiscais, CodCNF);
    if (c < 0)
        throw EFscECF(QStringLiteral("Comprovante não fiscal não programado: %1").arg(CodCNF.left(20)));
    const qint64 v = Fixo(Valor_, 100, QStringLiteral("Valor"));
    if (v <= 0)
        throw EFscECF(QStringLiteral("Valor do comprovante não fiscal inválido"));
    // Only gathers the amount: the totalisers move in FechaNaoFiscal, so a voucher dropped while
    // open has nothing to undo. The same code registered twice is added together.
    m.UltimoPorChave[m.NaoFiscais[c].Indice] += v;
    QStringList l { QStringLiteral("%1 %2 %3").arg(m.NaoFiscais[c].Indice, m.NaoFiscais[c].Descricao, Valor(v)) };
    if (!Obs.trimmed().isEmpty())
        l << Obs.trimmed();
    Conclui(m, l);
}

void TFscECF::FechaNaoFiscal(const QString& Observacao, int IndiceBMP)
{
    Q_UNUSED(IndiceBMP);
    try {
        Imprimindo();
        if (FMem->Doc != docNaoFiscal)
            throw EFscECF(QStringLiteral("Comprovante Não-Fiscal não está aberto"));
        TFscECFMemoria m = *FMem;
        if (m.UltimoPorChave.isEmpty())
            throw EFscECF(QStringLiteral("Comprovante Não-Fiscal sem itens"));
        qint64 total = 0;
        // Two items of 5,00 and 3,00 under one code arrive as a single entry, adding 8,00 to its
        // total and 1 to its counter. The map is not cleared, because CancelaNaoFiscal needs it.
        for (auto it = m.UltimoPorChave.cbegin(); it != m.UltimoPorChave.cend(); ++it) {
            TTotal& c = Totalizador(m.NaoFiscais, it.key());
            c.Valor += it.value();
            c.Contador++;
            total += it.value();
        }
        QStringList l { QStringLiteral("TOTAL R$ %1").arg(Valor(total)) };
        // Only printed, with the first payment means as its name; the totals of the payment means
        // do not move.
        if (!m.Formas.isEmpty())
            l << QStringLiteral("%1 %2").arg(m.Formas.first().Descricao, Valor(total));
        if (!Observacao.trimmed().isEmpty())
            l << Observacao.trimmed();
        l << QStringLiteral("FIM DO COMPROVANTE NÃO-FISCAL");
        m.Doc = docNenhum;
        Conclui(m, l);
    } catch (const EFscECF&) {
        if (OnErrorFechaNaoFiscal)
            OnErrorFechaNaoFiscal();
        throw;
    }
    Dispara(TFscECFDepois::FechaNaoFiscal);
}

// An open voucher is simply dropped, as it has not touched any total. A closed one gets a
// cancellation document with numbers of its own, and its amounts are taken back.
void TFscECF::CancelaNaoFiscal()
{
    try {
        Imprimindo();
        TFscECFMemoria m = *FMem;
        if (m.Doc == docNaoFiscal) {
            m.Doc = docNenhum;
            m.UltimoPorChave.clear();
            m.UltimoTipo = QStringLiteral("NFC");
            Conclui(m, { QStringLiteral("COMPROVANTE NÃO-FISCAL CANCELADO") });
            return;
        }
        ExigeSemDocumento();
        if (m.UltimoTipo != QLatin1String("NF"))
            throw EFscECF(QStringLiteral("Último documento não é um Comprovante Não-Fiscal"));
        // Read before Abre steps the counter, or the document would quote its own number as the
        // cancelled one.
        const int coo = m.COO;
        Avanca(m.GNF, 999999);
        QStringList l = Abre(m, QStringLiteral("NFC"), QStringLiteral("COMPROVANTE NÃO-FISCAL CANCELADO"));
        qint64 total = 0;
        for (auto it = m.UltimoPorChave.cbegin(); it != m.UltimoPorChave.cend(); ++it) {
            // Takes back the value; the counter of the totaliser keeps counting the cancelled
            // voucher.
            Totalizador(m.NaoFiscais, it.key()).Valor -= it.value();
            total += it.value();
        }
        m.CancNF += total;
        l << QStringLiteral("GNF:%1").arg(Z(m.GNF, 6))
          << QStringLiteral("COO do comprovante cancelado: %1").arg(Z(coo, 6))
          << QStringLiteral("VALOR R$ %1").arg(Valor(total));
        m.UltimoTipo = QStringLiteral("NFC");
        // Emptied together with the change of type, so the same voucher cannot be taken back a
        // second time.
        m.UltimoPorChave.clear();
        Conclui(m, l);
    } catch (const EFscECF&) {
        if (OnErrorCancelaNaoFiscal)
            OnErrorCancelaNaoFiscal();
        throw;
    }
}

// Makes a complete non-fiscal voucher with one item, for Sangria and Suprimento. The names and the
// value are checked first, so the usual mistakes are found before a document is opened.
void TFscECF::MovimentoCaixa(
    double Valor_, const QString& Obs, const QString& DescricaoCNF, const QString& DescricaoFPG, TFscECFDepois evento)
{
    Imprimindo();
    ExigeLivre();
    if (IndiceDe(FMem->NaoFiscais, DescricaoCNF) < 0)
        throw EFscECF(QStringLiteral("Comprovante não fiscal não programado: %1").arg(DescricaoCNF.left(20)));
    if (IndiceDe(FMem->Formas, DescricaoFPG) < 0)
        throw EFscECF(QStringLiteral("Forma de pagamento não programada: %1").arg(DescricaoFPG.left(20)));
    if (!(Valor_ > 0) || Valor_ > 9999999.99)
        throw EFscECF(QStringLiteral("Valor do comprovante não fiscal inválido"));
    // One voucher: the open, item and close steps succeed together or leave nothing behind.
    const TFscECFMemoria antes = *FMem;
    // The closing event is put aside while the three steps run, so the outside sees only the event
    // of the cash movement. It must be restored on both ways out.
    const auto depois = OnDepoisFechaNaoFiscal;
    OnDepoisFechaNaoFiscal = nullptr;
    try {
        AbreNaoFiscal();
        RegistraItemNaoFiscal(DescricaoCNF, Valor_, Obs);
        FechaNaoFiscal();
    } catch (...) {
        OnDepoisFechaNaoFiscal = depois;
        // Each finished step has saved itself through Conclui, so going back means writing the
        // earlier state to the file as well as to FMem.
        ECFVirtual::SalvaEstado(Pasta(), antes);
        *FMem = antes;
        throw;
    }
    OnDepoisFechaNaoFiscal = depois;
    Dispara(evento);
}

void TFscECF::Sangria(
    double Valor, const QString& Obs, const QString& DescricaoCNF, const QString& DescricaoFPG, int IndiceBMP)
{
    Q_UNUSED(IndiceBMP);
    // Differs from Suprimento only in the event raised at the end; whether the amount counts as
    // plus or minus comes from the totaliser named by DescricaoCNF.
    MovimentoCaixa(Valor, Obs, DescricaoCNF, DescricaoFPG, TFscECFDepois::Sangria);
}

void TFscECF::Suprimento(
    double Valor, const QString& Obs, const QString& DescricaoCNF, const QString& DescricaoFPG, int IndiceBMP)
{
    Q_UNUSED(IndiceBMP);
    MovimentoCaixa(Valor, Obs, DescricaoCNF, DescricaoFPG, TFscECFDepois::Suprimento);
}

void TFscECF::AbreGaveta()
{
    // Asks only for an answering printer, not for paper, since the drawer opens without printing;
    // the empty list adds no line.
    Exige();
    TFscECFMemoria m = *FMem;
    m.Gaveta = true;
    Conclui(m, {});
}

// ---- Readings and the reduction Z

void TFscECF::LeituraX()
{
    Imprimindo();
    ExigeSemDocumento();
    TFscECFMemoria m = *FMem;
    // The first reading of the day is what opens it. This must come before Abre, so that the
    // reading's own number belongs to the day.
    if (Estado() == TFscECFEstado::estRequerX)
        NovoDia(m, DateOf(Relogio()));
    Avanca(m.GNF, 999999);
    QStringList l = Abre(m, QStringLiteral("LX"), QStringLiteral("LEITURA X"));
    l << BlocoTotais(m);
    // As the last document is now a reading, the coupon or voucher before it can no longer be
    // cancelled.
    m.UltimoTipo = QStringLiteral("LX");
    Conclui(m, l);
    Dispara(TFscECFDepois::LeituraX);
}

// Writes the totals to a file without printing: no counter moves, the day is not opened and the
// copy made here is thrown away.
void TFscECF::LeituraXSerial(const QString& NomeArquivo)
{
    Exige();
    TFscECFMemoria m = *FMem;
    // Only for the date line of the text, as a closed day has no current movement date.
    if (!m.DiaAberto)
        m.DataMovimento = DateOf(Relogio());
    QStringList l { QStringLiteral("LEITURA X"), QStringLiteral("NS: %1 ECF: 001").arg(m.NumSerie),
        Momento(Relogio()) };
    l << BlocoTotais(m);
    GravaArquivo(NomeArquivo, l, false);
}

// Closes the day: numbers the reduction, copies the day's totals into it, prints them and starts
// again from zero. That order matters, since the copy and the printed block must both be taken
// before the reset.
void TFscECF::ReducaoZ(TDateTime DataHora_)
{
    Q_UNUSED(DataHora_);
    Imprimindo();
    ExigeSemDocumento();
    if (Estado() == TFscECFEstado::estBloqueada)
        throw EFscECF(QStringLiteral("Redução Z do dia já emitida"));
    TFscECFMemoria m = *FMem;
    const TDateTime agora = Relogio();
    NovoDia(m, DateOf(agora)); // a day without movement closes as today's
    // Stepped before the copy is taken, so the reduction carries its own number.
    Avanca(m.CRZ, 9999);
    QStringList l = Abre(m, QStringLiteral("RZ"), QStringLiteral("REDUÇÃO Z"));
    TReducao r;
    r.CRZ = m.CRZ;
    r.CRO = m.CRO;
    // COOInicial holds the number before the day began: 120 there means that document 121 was the
    // first.
    r.COOInicial = m.COOInicial + 1;
    // The reduction counts itself as the last document of its day, since Abre has already stepped
    // the COO.
    r.COOFinal = m.COO;
    r.CCF = m.CCF;
    r.GNF = m.GNF;
    r.GRG = m.GRG;
    r.CDC = m.CDC;
    r.DataMovimento = m.DataMovimento;
    r.DataHoraEmissao = agora;
    // Copies just the part both types inherit from TTotaisDia, the day's running totals; the grand
    // total and the lists follow one by one.
    static_cast<TTotaisDia&>(r) = m;
    r.GT = m.GT;
    r.Aliquotas = m.Aliquotas;
    r.NaoFiscais = m.NaoFiscais;
    r.Formas = m.Formas;
    l << BlocoTotais(m);
    m.Reducoes << r;
    // The next day starts from zero.
    m.DiaAberto = false;
    // Clears the inherited day totals only. The grand total, the document counters and the list of
    // reductions lie outside that part and go on.
    static_cast<TTotaisDia&>(m) = TTotaisDia();
    // The entries keep their index, description and flag and lose only value and counter, so the
    // printer stays programmed.
    for (QList<TTotal>* lista : { &m.Aliquotas, &m.Formas, &m.NaoFiscais, &m.Relatorios })
        for (TTotal& t : *lista) {
            t.Valor = 0;
            t.Contador = 0;
        }
    m.UltimoTipo = QStringLiteral("RZ");
    // Nothing from before the reduction can be cancelled any more, so what was kept for a reversal
    // is dropped.
    m.UltimoPorChave.clear();
    m.UltimosPagamentos.clear();
    Conclui(m, l);
    Dispara(TFscECFDepois::ReducaoZ);
}

// ---- Fiscal memory readings

namespace {
// One line per reduction, followed in the full form by its rates, the F1, I1 and N1 totals and its
// adjustments. Used for the printed reading and for the files alike.
QStringList LinhasMemoria(const QList<TReducao>& rs, bool simplificada)
{
    QStringList l;
    for (const TReducao& r : rs) {
        l << QStringLiteral("CRZ:%1 CRO:%2 COO:%3 MOVIMENTO:%4 VB:%5 GT:%6")
                 .arg(Z(r.CRZ, 4), Z(r.CRO, 3), Z(r.COOFinal, 6),
                     DateOf(r.DataMovimento).ToQDate().toString(QStringLiteral("dd/MM/yyyy")), Valor(r.VB),
                     Valor(r.GT));
        if (simplificada)
            continue;
        for (const TTotal& a : r.Aliquotas)
            l << QStringLiteral("  %1 %2%3%: %4")
                     .arg(a.Indice, a.Flag ? QStringLiteral("T") : QStringLiteral("S"), Percentual(a.Base),
                         Valor(a.Valor));
        l << QStringLiteral("  F1: %1 I1: %2 N1: %3").arg(Valor(r.F), Valor(r.I), Valor(r.N));
        l << QStringLiteral("  CANC: %1 DESC: %2 ACRE: %3").arg(Valor(r.Canc), Valor(r.Desc), Valor(r.Acresc));
    }
    return l;
}

// Goes by the day a reduction closed, not by when it was issued. Times are cut off, and both ends
// of the range count.
QList<TReducao> PorDatas(const TFscECFMemoria& m, TDateTime di, TDateTime df)
{
    QList<TReducao> r;
    for (const TReducao& z : m.Reducoes)
        if (DateOf(z.DataMovimento) >= DateOf(di) && DateOf(z.DataMovimento) <= DateOf(df))
            r << z;
    return r;
}

// Both ends count: 3 to 5 gives the reductions 3, 4 and 5. A range with no reductions gives an
// empty list, not an error.
QList<TReducao> PorReducoes(const TFscECFMemoria& m, int i, int f)
{
    QList<TReducao> r;
    for (const TReducao& z : m.Reducoes)
        if (z.CRZ >= i && z.CRZ <= f)
            r << z;
    return r;
}

// Takes doubles so that it serves dates as well as reduction and document numbers. Equal ends are
// a valid range of one.
void ConfereIntervalo(double i, double f)
{
    if (i > f)
        throw EFscECF(QStringLiteral("Intervalo inválido"));
}

QString Data(TDateTime d)
{
    return DateOf(d).ToQDate().toString(QStringLiteral("dd/MM/yyyy"));
}
} // namespace

// Writes the lines as UTF-8 with CRLF ends, replacing the file in one step, and signs it if asked.
// The last line is ended too, so the signer has no break to add before its own line.
void TFscECF::GravaArquivo(const QString& NomeArquivo, const QStringList& linhas, bool assinar)
{
    if (NomeArquivo.trimmed().isEmpty())
        throw EFscECF(QStringLiteral("Nome do arquivo não informado"));
    // Asked before writing, so a missing signer does not cost an existing file its content.
    if (assinar && !FEAD)
        throw EFscECF(QStringLiteral("Assinador EAD não informado ao ECF"));
    {
        QSaveFile f(NomeArquivo);
        if (!f.open(QIODevice::WriteOnly)
            || f.write((linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()) < 0 || !f.commit())
            throw EFscECF(QStringLiteral("Não foi possível gravar o arquivo: %1").arg(NomeArquivo));
    }
    if (assinar) {
        // The block above has ended, so the file is committed and in place when the signer opens
        // it by name.
        try {
            FEAD->AssinarArquivoComEAD(NomeArquivo);
        } catch (...) {
            // An unsigned memory file is worth nothing: it does not stay behind.
            QFile::remove(NomeArquivo);
            throw;
        }
    }
}

// The heading and the lines are built first, as arguments, and then printed by ImprimeMemoria; the
// range is checked before either.
void TFscECF::LeituraMemoriaFiscal(TDateTime DataInicial, TDateTime DataFinal, bool Simplificada)
{
    ConfereIntervalo(DateOf(DataInicial), DateOf(DataFinal));
    ImprimeMemoria(QStringLiteral("DATA: %1 a %2").arg(Data(DataInicial), Data(DataFinal)),
        LinhasMemoria(PorDatas(*FMemOuErro(), DataInicial, DataFinal), Simplificada), Simplificada);
}

void TFscECF::LeituraMemoriaFiscal(int ReducaoInicial, int ReducaoFinal, bool Simplificada)
{
    ConfereIntervalo(ReducaoInicial, ReducaoFinal);
    ImprimeMemoria(QStringLiteral("CRZ: %1 a %2").arg(Z(ReducaoInicial, 4), Z(ReducaoFinal, 4)),
        LinhasMemoria(PorReducoes(*FMemOuErro(), ReducaoInicial, ReducaoFinal), Simplificada), Simplificada);
}

// Callers need the memory while they are still putting together what to print, before Imprimindo
// has run, so the check for an active printer happens here.
const TFscECFMemoria* TFscECF::FMemOuErro() const
{
    Exige();
    return FMem.get();
}

// Prints the reading as a document with its own COO and GNF. It is allowed with a reduction or
// reading pending, but not with a document open.
void TFscECF::ImprimeMemoria(const QString& faixa, const QStringList& linhas, bool simplificada)
{
    Imprimindo();
    ExigeSemDocumento();
    TFscECFMemoria m = *FMem;
    Avanca(m.GNF, 999999);
    QStringList l = Abre(m, QStringLiteral("LMF"),
        simplificada ? QStringLiteral("LEITURA DA MEMÓRIA FISCAL SIMPLIFICADA")
                     : QStringLiteral("LEITURA DA MEMÓRIA FISCAL"));
    l << faixa << linhas;
    // A printed memory reading also ends the chance to cancel the document before it; the file
    // versions below leave this untouched.
    m.UltimoTipo = QStringLiteral("LMF");
    Conclui(m, l);
}

// Gives the same lines to a file: no paper is needed, no counter moves, and it works even while a
// document is open.
void TFscECF::LeituraMemoriaFiscalSerial(
    TDateTime DataInicial, TDateTime DataFinal, const QString& NomeArquivo, bool Simplificada)
{
    ConfereIntervalo(DateOf(DataInicial), DateOf(DataFinal));
    const TFscECFMemoria& m = *FMemOuErro();
    QStringList l { Simplificada ? QStringLiteral("LEITURA DA MEMÓRIA FISCAL SIMPLIFICADA")
                                 : QStringLiteral("LEITURA DA MEMÓRIA FISCAL"),
        QStringLiteral("NS: %1 ECF: 001").arg(m.NumSerie),
        QStringLiteral("DATA: %1 a %2").arg(Data(DataInicial), Data(DataFinal)) };
    l << LinhasMemoria(PorDatas(m, DataInicial, DataFinal), Simplificada);
    GravaArquivo(NomeArquivo, l, false);
}

void TFscECF::LeituraMemoriaFiscalSerial(
    int ReducaoInicial, int ReducaoFinal, const QString& NomeArquivo, bool Simplificada)
{
    ConfereIntervalo(ReducaoInicial, ReducaoFinal);
    const TFscECFMemoria& m = *FMemOuErro();
    QStringList l { Simplificada ? QStringLiteral("LEITURA DA MEMÓRIA FISCAL SIMPLIFICADA")
                                 : QStringLiteral("LEITURA DA MEMÓRIA FISCAL"),
        QStringLiteral("NS: %1 ECF: 001").arg(m.NumSerie),
        QStringLiteral("CRZ: %1 a %2").arg(Z(ReducaoInicial, 4), Z(ReducaoFinal, 4)) };
    l << LinhasMemoria(PorReducoes(m, ReducaoInicial, ReducaoFinal), Simplificada);
    GravaArquivo(NomeArquivo, l, false);
}

// ---- Memory files

QStringList TFscECF::DocumentosMFD(bool porData, double inicio, double fim) const
{
    Exige();
    // Taken from the paper roll in the folder, not from FMem, which does not hold the printed
    // lines.
    const QList<TDocBobina> docs = ECFVirtual::Documentos(Pasta());
    QStringList l;
    for (const TDocBobina& d : docs) {
        // One number serves both kinds of range: the whole day of the document or its COO. Days
        // and counters are whole numbers a double holds exactly, so comparing the ends is exact.
        const double chave = porData ? double(DateOf(d.Momento)) : double(d.COO);
        if (chave < inicio || chave > fim)
            continue;
        // Cotepe recognises the start of a document by the first word of this heading; a change
        // here has to be made there as well.
        l << QStringLiteral("DOCUMENTO COO:%1 %2 %3").arg(Z(d.COO, 6), d.Tipo, Momento(d.Momento));
        l << d.Linhas;
    }
    return l;
}

void TFscECF::PafMF_MFD_Espelho(TDateTime DataInicial, TDateTime DataFinal, const QString& NomeArquivo)
{
    ConfereIntervalo(DateOf(DataInicial), DateOf(DataFinal));
    QStringList l { QStringLiteral("ESPELHO DA MFD"), QStringLiteral("NS: %1 ECF: 001").arg(NumSerie()),
        QStringLiteral("DATA: %1 a %2").arg(Data(DataInicial), Data(DataFinal)) };
    l << DocumentosMFD(true, DateOf(DataInicial), DateOf(DataFinal));
    GravaArquivo(NomeArquivo, l, false);
}

void TFscECF::PafMF_MFD_Espelho(int COOInicial, int COOFinal, const QString& NomeArquivo)
{
    ConfereIntervalo(COOInicial, COOFinal);
    QStringList l { QStringLiteral("ESPELHO DA MFD"), QStringLiteral("NS: %1 ECF: 001").arg(NumSerie()),
        QStringLiteral("COO: %1 a %2").arg(Z(COOInicial, 6), Z(COOFinal, 6)) };
    l << DocumentosMFD(false, COOInicial, COOFinal);
    GravaArquivo(NomeArquivo, l, false);
}

void TFscECF::Cotepe(bool porData, double inicio, double fim, const QString& faixa, const QString& NomeArquivo)
{
    // The detail memory in registers: E01 the printer and the range, E02 each document, E03 its
    // printed lines, E04 the count.
    ConfereIntervalo(inicio, fim);
    // Heading and printed lines arrive in one flat list and are told apart again below.
    const QStringList docs = DocumentosMFD(porData, inicio, fim);
    QStringList l { QStringLiteral("E01|%1|001|%2").arg(NumSerie(), faixa) };
    int n = 0;
    for (const QString& d : docs) {
        if (d.startsWith(QLatin1String("DOCUMENTO "))) {
            // Ten characters is the length of "DOCUMENTO " with its space: "DOCUMENTO COO:123456
            // CF" becomes "E02|COO:123456 CF".
            l << QStringLiteral("E02|") + d.mid(10);
            ++n;
        } else {
            l << QStringLiteral("E03|") + d;
        }
    }
    l << QStringLiteral("E04|%1").arg(n);
    GravaArquivo(NomeArquivo, l, false);
}

void TFscECF::PafMF_MFD_Cotepe1704(TDateTime DataInicial, TDateTime DataFinal, const QString& NomeArquivo)
{
    Cotepe(true, DateOf(DataInicial), DateOf(DataFinal),
        QStringLiteral("DATA|%1|%2").arg(Data(DataInicial), Data(DataFinal)), NomeArquivo);
}

void TFscECF::PafMF_MFD_Cotepe1704(int COOInicial, int COOFinal, const QString& NomeArquivo)
{
    // The range is passed twice: as numbers for choosing the documents and as text for the first
    // record.
    Cotepe(false, COOInicial, COOFinal, QStringLiteral("COO|%1|%2").arg(Z(COOInicial, 6), Z(COOFinal, 6)), NomeArquivo);
}

// Despite the name, the file holds lines of text: a heading record followed by the full detail of
// all reductions in the memory.
void TFscECF::PafMF_ArqMF_Binario(const QString& NomeArquivo, bool Assinar)
{
    const TFscECFMemoria& m = *FMemOuErro();
    QStringList l { QStringLiteral("MF|%1|001|CRO:%2").arg(m.NumSerie, Z(m.CRO, 3)) };
    l << LinhasMemoria(m.Reducoes, false);
    GravaArquivo(NomeArquivo, l, Assinar);
}

void TFscECF::PafMF_ArqMFD_Binario(const QString& NomeArquivo, TDateTime DataInicial, TDateTime DataFinal, bool Assinar)
{
    // Dates 0 ask for the whole detail memory.
    const bool tudo = DataInicial == 0 && DataFinal == 0;
    if (!tudo)
        ConfereIntervalo(DateOf(DataInicial), DateOf(DataFinal));
    QStringList l { QStringLiteral("MFD|%1|001|%2")
                        .arg(NumSerie(),
                            tudo ? QStringLiteral("TUDO")
                                 : QStringLiteral("%1 a %2").arg(Data(DataInicial), Data(DataFinal))) };
    // For the whole memory the bounds run from 0 to the highest date, so DocumentosMFD needs no
    // special case.
    l << DocumentosMFD(
        true, tudo ? 0 : double(DateOf(DataInicial)), tudo ? double(cMaxData) : double(DateOf(DataFinal)));
    GravaArquivo(NomeArquivo, l, Assinar);
}

// ---- The last reduction Z

QString TFscECF::DadosUltimaReducaoZ() const
{
    // Builds an INI text of the last reduction. The keys and their order are the format its
    // readers see, so a change here is a change for them.
    const TFscECFMemoria& m = *FMemOuErro();
    TReducao r;
    const bool tem = !m.Reducoes.isEmpty();
    if (tem)
        r = m.Reducoes.last();
    else {
        // Before the first reduction the programmed entries are still listed, so readers find the
        // same sections with zero values and empty dates.
        r.CRO = m.CRO;
        r.Aliquotas = m.Aliquotas;
        r.NaoFiscais = m.NaoFiscais;
        r.Formas = m.Formas;
        // The copied lists may hold amounts of the day now open; they are set to zero so as not to
        // pass for those of a reduction.
        for (QList<TTotal>* lista : { &r.Aliquotas, &r.NaoFiscais, &r.Formas })
            for (TTotal& t : *lista)
                t.Valor = 0;
    }
    QStringList l;
    l << QStringLiteral("[ECF]") << QStringLiteral("NumECF=001") << QStringLiteral("NumSerie=%1").arg(m.NumSerie)
      << QStringLiteral("NumCRO=%1").arg(Z(r.CRO, 3)) << QStringLiteral("NumCRZ=%1").arg(Z(r.CRZ, 4))
      << QStringLiteral("NumCOO=%1").arg(Z(r.COOFinal, 6)) << QStringLiteral("NumCOOInicial=%1").arg(Z(r.COOInicial, 6))
      << QStringLiteral("NumCCF=%1").arg(Z(r.CCF, 6)) << QStringLiteral("NumGNF=%1").arg(Z(r.GNF, 6))
      << QStringLiteral("NumGRG=%1").arg(Z(r.GRG, 6)) << QStringLiteral("NumCDC=%1").arg(Z(r.CDC, 4))
      << QStringLiteral("DataMovimento=%1").arg(tem ? DateToStr(r.DataMovimento) : QString())
      << QStringLiteral("DataHoraEmissao=%1").arg(tem ? DateTimeToStr(r.DataHoraEmissao) : QString()) << QString();
    l << QStringLiteral("[Totalizadores]") << QStringLiteral("VendaBruta=%1").arg(IniValor(r.VB))
      << QStringLiteral("VendaLiquida=%1").arg(IniValor(r.VB - r.Canc - r.Desc + r.Acresc))
      << QStringLiteral("GrandeTotal=%1").arg(IniValor(r.GT))
      << QStringLiteral("TotalDescontos=%1").arg(IniValor(r.Desc))
      << QStringLiteral("TotalCancelamentos=%1").arg(IniValor(r.Canc))
      << QStringLiteral("TotalAcrescimos=%1").arg(IniValor(r.Acresc)) << QStringLiteral("TotalDescontosISSQN=0,00")
      << QStringLiteral("TotalCancelamentosISSQN=0,00") << QStringLiteral("TotalAcrescimosISSQN=0,00")
      << QStringLiteral("TotalDescontosOPNF=%1").arg(IniValor(r.DescNF))
      << QStringLiteral("TotalCancelamentosOPNF=%1").arg(IniValor(r.CancNF))
      << QStringLiteral("TotalAcrescimosOPNF=%1").arg(IniValor(r.AcrescNF));
    // The sum over the non-fiscal totalisers of the reduction; it takes in plus and minus entries
    // alike.
    qint64 naoFiscal = 0;
    for (const TTotal& n : r.NaoFiscais)
        naoFiscal += n.Valor;
    l << QStringLiteral("TotalNaoFiscal=%1").arg(IniValor(naoFiscal)) << QString();
    l << QStringLiteral("[Aliquotas]");
    // The key joins index, kind and rate in hundredths, so index 01 of kind T at 12,50% becomes
    // "01T1250".
    for (const TTotal& a : r.Aliquotas)
        l << QStringLiteral("%1%2%3=%4")
                 .arg(a.Indice, a.Flag ? QStringLiteral("T") : QStringLiteral("S"), Z(a.Base, 4), IniValor(a.Valor));
    l << QString() << QStringLiteral("[OutrasICMS]")
      << QStringLiteral("TotalSubstituicaoTributaria=%1").arg(IniValor(r.F))
      << QStringLiteral("TotalNaoTributado=%1").arg(IniValor(r.N))
      << QStringLiteral("TotalIsencao=%1").arg(IniValor(r.I)) << QString();
    l << QStringLiteral("[NaoFiscais]");
    // The description becomes part of an INI key here and for the payment means below, which is
    // why Descricao refuses characters that would break one.
    for (const TTotal& n : r.NaoFiscais)
        l << QStringLiteral("%1_%2=%3").arg(n.Indice, n.Descricao, IniValor(n.Valor));
    l << QString() << QStringLiteral("[FormasPagamento]");
    for (const TTotal& f : r.Formas)
        l << QStringLiteral("%1_%2=%3").arg(f.Indice, f.Descricao, IniValor(f.Valor));
    return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// ---- Programming

void TFscECF::ExigeProgramavel() const
{
    Exige();
    ExigeSemDocumento();
    // After a reduction Z the totals are zero and no sale is possible until the reading X, so a
    // changed rate or name cannot relabel amounts already added.
    if (FMem->DiaAberto)
        throw EFscECF(QStringLiteral("Programação permitida somente após a Redução Z"));
}

namespace {
// Finds the place for an entry and gives its zero-based position. An empty Posicao adds one at the
// end; a number replaces that entry or adds the next one. With three entries, 1 to 3 replace, 4
// adds and 5 is refused, so the indexes have no gaps.
int Posiciona(QList<TTotal>& l, const QString& Posicao, int maximo, const QString& oQue)
{
    if (Posicao.trimmed().isEmpty()) {
        if (l.size() >= maximo)
            throw EFscECF(QStringLiteral("Não há posição livre para %1").arg(oQue));
        l << TTotal { Z(int(l.size()) + 1, 2), QString(), 0, 0, 0, true };
        return int(l.size()) - 1;
    }
    bool ok = false;
    const int p = Posicao.trimmed().toInt(&ok);
    if (!ok || p < 1 || p > maximo || p > l.size() + 1)
        throw EFscECF(QStringLiteral("Posição inválida para %1: %2").arg(oQue, Posicao.trimmed().left(10)));
    if (p == l.size() + 1)
        l << TTotal { Z(p, 2), QString(), 0, 0, 0, true };
    // An existing entry comes back as it was, with its index; the caller overwrites only the
    // fields it programs.
    return p - 1;
}

// Refuses what would damage the INI text of the last reduction, such as an equals sign or a line
// break. A longer text is not an error but is cut to max characters.
QString Descricao(const QString& d, int max)
{
    const QString t = d.trimmed();
    if (t.isEmpty() || t.contains(QLatin1Char('=')) || t.contains(QLatin1Char('[')) || t.contains(QLatin1Char('\n')))
        throw EFscECF(QStringLiteral("Descrição inválida"));
    return t.left(max);
}
} // namespace

void TFscECF::ProgramaAliquota(double Aliquota, char Tipo, const QString& Posicao)
{
    ExigeProgramavel();
    if (!std::isfinite(Aliquota) || Aliquota <= 0 || Aliquota >= 100)
        throw EFscECF(QStringLiteral("Alíquota inválida"));
    if (Tipo != 'T' && Tipo != 'S')
        throw EFscECF(QStringLiteral("Tipo de alíquota inválido"));
    TFscECFMemoria m = *FMem;
    const int i = Posiciona(m.Aliquotas, Posicao, 16, QStringLiteral("alíquota"));
    // Kept in hundredths of a percent, rounded: 12.5 becomes 1250, the form ChaveAliquota compares
    // with.
    m.Aliquotas[i].Base = int(std::lround(Aliquota * 100));
    m.Aliquotas[i].Flag = Tipo == 'T';
    // Saves the programming without printing anything.
    Conclui(m, {});
}

void TFscECF::ProgramaFormaPagamento(QString& Descricao_, bool PermiteVinculado, const QString& Posicao)
{
    ExigeProgramavel();
    TFscECFMemoria m = *FMem;
    const QString d = Descricao(Descricao_, 20);
    const int i = Posiciona(m.Formas, Posicao, 20, QStringLiteral("forma de pagamento"));
    m.Formas[i].Descricao = d;
    m.Formas[i].Flag = PermiteVinculado;
    Conclui(m, {});
    // The caller gets back the text as kept, trimmed and cut, so it can look the entry up by that
    // name. It is set only after Conclui has succeeded.
    Descricao_ = d;
}

void TFscECF::ProgramaComprovanteNaoFiscal(QString& Descricao_, const QString& Tipo, const QString& Posicao)
{
    ExigeProgramavel();
    TFscECFMemoria m = *FMem;
    const QString d = Descricao(Descricao_, 20);
    const int i = Posiciona(m.NaoFiscais, Posicao, 20, QStringLiteral("comprovante não fiscal"));
    m.NaoFiscais[i].Descricao = d;
    // Anything other than "-" is programmed as a plus entry.
    m.NaoFiscais[i].Flag = Tipo.trimmed() != QLatin1String("-");
    Conclui(m, {});
    Descricao_ = d;
}

void TFscECF::ProgramaRelatoriosGerenciais(QString& Descricao_, const QString& Posicao)
{
    ExigeProgramavel();
    TFscECFMemoria m = *FMem;
    const QString d = Descricao(Descricao_, 20);
    // At most 30 reports, where the other tables stop at 16 or 20; Posiciona refuses what goes
    // beyond.
    const int i = Posiciona(m.Relatorios, Posicao, 30, QStringLiteral("relatório gerencial"));
    m.Relatorios[i].Descricao = d;
    Conclui(m, {});
    Descricao_ = d;
}

// ---- Events

void TFscECF::Dispara(TFscECFDepois evento)
{
    // Maps the event to its handler first, so that the test for an unset one stands in a single
    // place. Callers raise it after Conclui, and a handler therefore already sees the new state.
    const std::function<void()>* alvo = nullptr;
    switch (evento) {
    case TFscECFDepois::AbreCupom:
        alvo = &OnDepoisAbreCupom;
        break;
    case TFscECFDepois::FechaCupom:
        alvo = &OnDepoisFechaCupom;
        break;
    case TFscECFDepois::FechaNaoFiscal:
        alvo = &OnDepoisFechaNaoFiscal;
        break;
    case TFscECFDepois::FechaRelatorio:
        alvo = &OnDepoisFechaRelatorio;
        break;
    case TFscECFDepois::AbreRelatorioGerencial:
        alvo = &OnDepoisAbreRelatorioGerencial;
        break;
    case TFscECFDepois::LeituraX:
        alvo = &OnDepoisLeituraX;
        break;
    case TFscECFDepois::ReducaoZ:
        alvo = &OnDepoisReducaoZ;
        break;
    case TFscECFDepois::Sangria:
        alvo = &OnDepoisSangria;
        break;
    case TFscECFDepois::Suprimento:
        alvo = &OnDepoisSuprimento;
        break;
    }
    if (alvo && *alvo)
        (*alvo)();
}

void TFscECF::DisparaSemPapel()
{
    if (OnErrorSemPapel)
        OnErrorSemPapel();
}
