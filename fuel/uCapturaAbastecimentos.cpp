/*
 * Polls the pump controller on a timer and stores the dispensings it hands over. Timer1Timer picks
 * one of two controller libraries from the configuration, opens the link while sConectado is false
 * and otherwise runs that library's capture. The Companytec capture reads at most one new record
 * per tick and keeps a failed one in FRegistroPendente; the ControlTech capture walks the nozzle
 * list and deletes a record from the controller after storing it. Waits and alerts may run other
 * events that stop or destroy the object, so QPointer guards and FAtivo are tested before members
 * are used again.
 */
#include "fuel/uCapturaAbastecimentos.h"

#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fuel/uDmPosto.h"
#include "fuel/uFuncoesJanela.h"
#include "fuel/uFuncoesKerbavin.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QStandardItemModel>
#include <QTimer>
#include <algorithm>
#include <cmath>

QString gCBCIdentificador;

namespace {

namespace kb = uFuncoesKerbavin;
namespace ct = uFuncoesPosto;

// The ControlTech buffers, process-wide as the library's callers keep them.
kb::TBufferTensoes gBufTensoes {};
kb::TBufferStatus gBufStatus {};
kb::TBufferAbastecimento gBufAbastecimento {};
kb::TBufferDisplay gBufDisplay {};

const QColor kVerde(0x00, 0x80, 0x00);
const QColor kMarrom(0x80, 0x00, 0x00);
const QColor kCinza(0x80, 0x80, 0x80);

// Command files are tiny; anything past this is not a command.
constexpr qint64 kLimiteComando = 64;

bool Identificado()
{
    // Only an exact "N" turns the identified mode off.
    return gCBCIdentificador != QLatin1String("N");
}

// The controller's nozzle numbers of bicos_abastec with their active flag.
struct TBicoCadastro {
    QString Numero;
    QString Ativo;
};
std::vector<TBicoCadastro> BicosCadastrados()
{
    // A copy taken from the shared CdsBicos, so that callers can walk it without depending on that
    // dataset's cursor. It is empty when Dados_Bicos returns false.
    std::vector<TBicoCadastro> r;
    if (DmPosto->Dados_Bicos())
        for (DmPosto->CdsBicos->First(); !DmPosto->CdsBicos->Eof(); DmPosto->CdsBicos->Next())
            r.push_back({ DmPosto->CdsBicosBICO_CONCENTRADOR->AsString(), DmPosto->CdsBicosATIVO->AsString() });
    return r;
}

// The nozzles with a communication loss still open.
QSet<QString> BicosSemComunicacao()
{
    // A null end marks a loss as still open. Rows without a nozzle number are left out, since
    // callers look nozzles up by number.
    auto qry = Consulta({ QStringLiteral("select distinct b.num_bico from bico_comunica b"),
        QStringLiteral("where b.fim is null and b.num_bico is not null") });
    qry->Open();
    QSet<QString> r;
    for (; !qry->Eof(); qry->Next())
        r.insert(qry->Fields(0)->AsString());
    return r;
}

// Characters [inicio, inicio + n) of a buffer (1-based positions as the layout gives them).
template <size_t N> QString Trecho(const std::array<char16_t, N>& b, int inicio, int n)
{
    // Position 7 with length 4 takes indexes 6 to 9.
    return kb::Texto(b).mid(inicio - 1, n);
}

// A record the registration cannot take, held as it came.
QString AlertaIrregular(const QString& Bico)
{
    return QStringLiteral("Abastecimento do bico ") + Bico
        + QStringLiteral(" não pôde ser registrado e ficou pendente. Verifique!");
}

} // namespace

TCapturaAbastecimentos::TCapturaAbastecimentos(QObject* parent)
    : QObject(parent)
    , Timer1(new QTimer(this))
    , ListaAbastecimentos(new QStandardItemModel(this))
{
    // The timer is not started here; AtivaConexaoConcentrador does that. Each tick stops it and
    // restarts it when done, so the two seconds run from the end of one tick to the start of the
    // next.
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

TCapturaAbastecimentos::~TCapturaAbastecimentos() = default;

void TCapturaAbastecimentos::Status(const QString& texto)
{
    if (OnStatusTexto)
        OnStatusTexto(texto);
}

void TCapturaAbastecimentos::Cor(const QColor& cor)
{
    if (OnStatusCor)
        OnStatusCor(cor);
}

// Waits while letting non-input events run. False means that the object was destroyed or capture
// was stopped meanwhile, so a caller must check its own QPointer before touching a member.
bool TCapturaAbastecimentos::Espera(int ms)
{
    QPointer<TCapturaAbastecimentos> vivo(this);
    QElapsedTimer relogio;
    relogio.start();
    do {
        // The time limit is kept at 1 ms or more, as the remaining time may already have reached
        // zero or below.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, std::max(1, ms - int(relogio.elapsed())));
        // The pointer is tested first: FAtivo cannot be read once the object is gone.
        if (!vivo || !FAtivo)
            return false;
    } while (relogio.elapsed() < ms);
    return true;
}

void TCapturaAbastecimentos::Parar()
{
    FAtivo = false;
    Timer1->stop();
}

void TCapturaAbastecimentos::AtivaConexaoConcentrador()
{
    Cor(kCinza);
    // One call toggles: it stops an active capture, or closes whatever link was left open and
    // starts the timer. The connection itself is made later, by the first tick.
    if (FAtivo) {
        Cor(kMarrom);
        Parar();
        Status(QStringLiteral("Desconectado..."));
    } else {
        // The close function must match the configured link: the ControlTech library, a socket
        // when the port is below 1, or else the serial port. A library error here is shown but
        // does not prevent activation.
        try {
            if (DmPosto->CdsConfigPostoCONCENTRADOR->AsInteger() != 0)
                kb::FinalizaCom();
            else if (DmPosto->CdsConfigPostoPORTA_CBC->AsInteger() < 1)
                ct::FechaSocket();
            else
                ct::FechaSerial();
        } catch (const EBibliotecaConcentrador& e) {
            ShowException(e);
        }
        FAtivo = true;
        Timer1->start();
        Status(QStringLiteral("Sem Conexão..."));
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

int TCapturaAbastecimentos::CarregaListaBicos()
{
    MostraAguarde(QStringLiteral("Aguarde lendo bicos..."));
    ListaAbastecimentos->clear();
    kb::TBicos bicos;
    try {
        // The wait window is closed before the exception goes on; otherwise it would stay on the
        // screen.
        kb::RetornaBicosConcentrador(false, bicos);
    } catch (...) {
        FechaAguarde();
        throw;
    }
    for (int b : bicos) {
        // The number must stay in the first two characters: ProcessaBicoControlTech reads the
        // nozzle back from this text. The litres follow the carriage return.
        auto* item = new QStandardItem(kb::FormataNumeroBico(b) + QStringLiteral("\r0,000"));
        item->setData(0, RoleImagem);
        ListaAbastecimentos->appendRow(item);
    }
    FechaAguarde();
    return ListaAbastecimentos->rowCount();
}

void TCapturaAbastecimentos::Timer1Timer()
{
    // Stopping the timer is not enough to prevent a nested tick, because an event handled during a
    // wait may call AtivaConexaoConcentrador, which starts it again.
    if (FEmTick)
        return;
    QPointer<TCapturaAbastecimentos> vivo(this);
    FEmTick = true;
    Timer1->stop();
    try {
        VerificaRelatoriosPendentes();
        TDmPosto* dm = DmPosto;
        if (dm->CdsConfigPostoCONCENTRADOR->AsInteger() != 0) {
            if (sConectado) {
                CapturaAbastecimentosControlTech();
            } else {
                Status(QStringLiteral("Conectando..."));
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                // Events have just run. If the object is gone, nothing may be touched, not even
                // FEmTick; if it was merely stopped, FEmTick must be released or later ticks would
                // return at once.
                if (!vivo)
                    return;
                if (!FAtivo) {
                    FEmTick = false;
                    return;
                }
                bool ok = false;
                try {
                    // The three calls depend on their order: the status and the voltages are asked
                    // for only after the link opens, and each must return 0.
                    ok = kb::InicializaCom(dm->CdsConfigPostoSPI_SERIAL->AsInteger(),
                             dm->CdsConfigPostoSPI_HOST->AsString(), dm->CdsConfigPostoSPI_IP->AsInteger())
                            == 0
                        && kb::StatusCom() == 0 && kb::GetTensoes(gBufTensoes) == 0;
                } catch (const std::exception&) {
                    // An exception while connecting counts as a failed attempt and ends in the
                    // status text, not in the error dialog below.
                    ok = false;
                }
                if (ok) {
                    sConectado = true;
                    sComunica = true;
                    kb::SetLog(0);
                    // Shown before the link opened, the list found no nozzle: read it now.
                    if (ListaAbastecimentos->rowCount() == 0)
                        CarregaListaBicos();
                } else {
                    Status(QStringLiteral("Erro ao iniciar comunicação."));
                }
            }
        } else if (dm->CdsConfigPostoTIPO_CBC->AsInteger() == 1) {
            if (sConectado) {
                CapturaAbastecimentosCompanytec();
            } else {
                Status(QStringLiteral("Conectando..."));
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                if (!vivo)
                    return;
                if (!FAtivo) {
                    FEmTick = false;
                    return;
                }
                const int porta = dm->CdsConfigPostoPORTA_CBC->AsInteger();
                const QString ip = dm->CdsConfigPostoIP_CBC->AsString();
                bool ok = false;
                // A port below 1 selects the network address; any other value is the serial port
                // number.
                if (porta < 1) {
                    ok = ct::InicializaSocket(ip.toLocal8Bit());
                    if (ok)
                        Status(QStringLiteral("IP:") + ip);
                } else {
                    ok = ct::InicializaSerial(porta);
                    if (ok)
                        Status(QStringLiteral("PORTA:") + QString::number(porta));
                }
                if (ok) {
                    sConectado = true;
                    sComunica = true;
                    Cor(kVerde);
                    // On a fresh link the open losses are closed first, then the prices are sent
                    // after a pause. This is the one place where the Companytec path sends prices.
                    FecharIntervalosAtivos();
                    if (!Espera(Pausa)) {
                        // Espera returns false both for a stopped and for a destroyed object, and
                        // only the former still has a flag to release.
                        if (vivo)
                            FEmTick = false;
                        return;
                    }
                    EnviaPrecos();
                } else {
                    Status(QStringLiteral("Perda de comunicação geral..."));
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                    if (!vivo)
                        return;
                    if (!dm->VerificaComunicacaoBicos(true, false, 0))
                        dm->GravaPerdaComunicacaoBico(1, QString(), 0);
                    // Clears FAtivo as well, so the next call to AtivaConexaoConcentrador connects
                    // again instead of disconnecting.
                    Parar();
                    Cor(kMarrom);
                }
            }
        }
    } catch (const std::exception& e) {
        if (!vivo)
            return;
        // The flag and the timer are restored before the dialog opens, and the object is not used
        // after it, since it may not outlive the dialog.
        FEmTick = false;
        if (sConectado && FAtivo)
            Timer1->start();
        ShowException(e);
        return;
    }
    if (!vivo)
        return;
    FEmTick = false;
    // The timer goes on only with a link established and capture still active. After a failed
    // connection no further tick comes until something starts the timer again.
    if (sConectado && FAtivo)
        Timer1->start();
}

void TCapturaAbastecimentos::VerificaRelatoriosPendentes()
{
    TDmPosto* dm = DmPosto;
    // The check stands on the left of the condition, so it runs even when no report callback is
    // set. The numbers 1, 2 and 3 tell the callback which report is wanted.
    if (dm->VerificaComunicacaoBicos(false, false, 0) && OnImprimeRelatorio)
        OnImprimeRelatorio(1);
    if (dm->VerificaRetornoComunicacaoBico(false) && OnImprimeRelatorio)
        OnImprimeRelatorio(2);
    if (dm->Dados_TanquePerda() && OnImprimeRelatorio)
        OnImprimeRelatorio(3);
}

bool TCapturaAbastecimentos::VerificaLinkConcentrador()
{
    try {
        const int r = DmPosto->CdsConfigPostoPORTA_CBC->AsInteger() > 0 ? ct::Comunica() : ct::SocketOpen();
        // Only the low byte counts: 1 and 257 mean a link, 0 and 256 mean none. An exception is
        // taken as no link.
        return (r & 0xFF) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

void TCapturaAbastecimentos::EnviaPrecos()
{
    ztot = 0;
    // A nozzle gets the price of the product in its tank, and only products marked as fuel are
    // read. ztot ends as the number of rows walked.
    auto qry = Consulta({ QStringLiteral("select b.bico_concentrador,p.preco_venda from"),
        QStringLiteral("produtos p, bicos_abastec b, tanques_abastec t"), QStringLiteral("where t.id_produto = p.id"),
        QStringLiteral("and b.id_tanque = t.id"), QStringLiteral("and p.combustivel = 'S'"),
        QStringLiteral("order by b.bico_concentrador") });
    qry->Open();
    const bool controlTech = DmPosto->CdsConfigPostoCONCENTRADOR->AsInteger() != 0;
    for (; !qry->Eof(); qry->Next()) {
        ++ztot;
        const QString bico = qry->Fields(0)->AsString();
        const double preco = qry->Fields(1)->AsFloat();
        if (controlTech) {
            bool ok = false;
            // The ControlTech call takes a number, so a nozzle code that is not numeric is
            // skipped.
            const int numero = bico.trimmed().toInt(&ok);
            if (ok)
                kb::AlteraPreco(numero, FormatFloat(QStringLiteral("0.000"), preco));
        } else {
            ct::AlteraPreco(bico, preco, 3);
        }
    }
}

void TCapturaAbastecimentos::FecharIntervalosAtivos()
{
    // An inactive nozzle's loss stays open: closing it would reopen it, and alert, on the next
    // tick.
    for (const TBicoCadastro& b : BicosCadastrados())
        if (b.Ativo != QLatin1String("N"))
            DmPosto->GravaPerdaComunicacaoBico(0, b.Numero, DmPosto->RetornaEncBicoConcentrador(b.Numero));
}

// Matches the loss records to the active flags: an inactive nozzle gets an open loss and an active
// one has its loss closed. A nozzle whose flag is neither "N" nor "S" is left as it is.
void TCapturaAbastecimentos::VerificaComunicacaoBicosInativos()
{
    TDmPosto* dm = DmPosto;
    const std::vector<TBicoCadastro> bicos = BicosCadastrados();
    bool inativos = false;
    for (const TBicoCadastro& b : bicos)
        if (b.Ativo == QLatin1String("N") && !dm->VerificaRegistroSemComunicacao(b.Numero)) {
            // Reached only when the nozzle has no open loss yet, so the alert appears once and not
            // at every tick.
            inativos = true;
            dm->GravaPerdaComunicacaoBico(1, b.Numero, 0);
            MensagemAlerta(QStringLiteral("Foi identificado perda de comunicação do bico ") + b.Numero
                    + QStringLiteral(". Verifique!"),
                QStringLiteral("ATENCAO"));
        }
    // When a loss was opened in this call, the closings wait for a later one.
    if (inativos)
        return;
    for (const TBicoCadastro& b : bicos)
        if (b.Ativo == QLatin1String("S") && dm->VerificaRegistroSemComunicacao(b.Numero))
            dm->GravaPerdaComunicacaoBico(0, b.Numero, dm->RetornaEncBicoConcentrador(b.Numero));
}

void TCapturaAbastecimentos::CapturaAbastecimentosCompanytec()
{
    TDmPosto* dm = DmPosto;
    ztot = 0;
    if (!sConectado)
        return;
    // A record whose commit failed is stored before the controller is read again: the next read
    // moves the controller past it.
    if (FRegistroPendente) {
        // While this record cannot be stored the method leaves here, so neither the link check nor
        // a new read takes place.
        if (!TrataAbastecimentoCompanytec(*FRegistroPendente, Identificado()))
            return;
        FRegistroPendente.reset();
    }
    ct::TAbastecimentoCBC registro;
    if (!Identificado()) {
        if (VerificaLinkConcentrador()) {
            sComunica = true;
            Cor(kVerde);
            registro = ct::LeAbastecimento();
            if (dm->VerificaPerdaComunicacaoBicos())
                FecharIntervalosAtivos();
        } else if (sComunica) {
            // Runs on the change from linked to not linked. sComunica is then false, so the loss
            // is not recorded or announced again until the link has come back.
            Cor(kMarrom);
            dm->GravaPerdaComunicacaoBico(1, QString(), 0);
            Status(QStringLiteral("Perda de comunicação geral..."));
            QPointer<TCapturaAbastecimentos> vivo(this);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (!vivo)
                return;
            sComunica = false;
        }
        if (sComunica)
            VerificaComunicacaoBicosInativos();
    } else {
        // Closing an interval that is not open writes nothing but still costs a commit: the open
        // ones are read first and only those are closed.
        QSet<QString> abertos = BicosSemComunicacao();
        if (VerificaLinkConcentrador()) {
            sComunica = true;
            registro = ct::LeAbastecimentoFid2();
            // remove is true only if the nozzle had an open loss. It also takes the nozzle out of
            // the set, so the walk below does not close the same interval twice.
            if (registro.Encontrado && abertos.remove(registro.Bico))
                dm->GravaPerdaComunicacaoBico(0, registro.Bico, registro.Encerrante);
        } else if (sComunica) {
            dm->GravaPerdaComunicacaoBico(1, QString(), 0);
            MensagemAlerta(
                QStringLiteral("Foi identificado perda de comunicação geral. Verifique!"), QStringLiteral("ATENCAO"));
            sComunica = false;
            abertos = BicosSemComunicacao();
        }
        // One commit for the whole walk, not one per nozzle, and none when nothing changes.
        QStringList perdidos;
        std::vector<QString> fechar;
        // With nozzle 04 inactive and not in abertos, 04 goes to perdidos; with 05 active and in
        // abertos, 05 goes to fechar. Nozzles already in step go to neither list.
        for (const TBicoCadastro& b : BicosCadastrados()) {
            if (b.Ativo == QLatin1String("N")) {
                if (!abertos.contains(b.Numero))
                    perdidos << b.Numero;
            } else if (abertos.contains(b.Numero)) {
                fechar.push_back(b.Numero);
            }
        }
        if (!perdidos.isEmpty() || !fechar.empty()) {
            TScopedTransaction transacao(*gConexao);
            for (const QString& bico : perdidos)
                dm->GravaPerdaComunicacaoBico(1, bico, 0);
            for (const QString& bico : fechar)
                dm->GravaPerdaComunicacaoBico(0, bico, DmPelgrum->PAFECF->RetornaUltimoEncerranteBico(bico));
            transacao.Commit();
        }
        // The alerts come after the commit, so a dialog waiting for the user does not hold the
        // transaction open, and nothing is announced that was not written.
        for (const QString& bico : perdidos)
            MensagemAlerta(QStringLiteral("Foi identificado perda de comunicação do bico ") + bico
                    + QStringLiteral(". Verifique!"),
                QStringLiteral("ATENCAO"));
    }
    if (registro.Encontrado && !TrataAbastecimentoCompanytec(registro, Identificado()))
        FRegistroPendente = registro;
}

bool TCapturaAbastecimentos::SeguraIrregular(const uFuncoesPosto::TAbastecimentoCBC& Abast)
{
    // The parsed values are thrown away; what matters is that they parse and that the nozzle is
    // registered. Passing this test is what lets TrataAbastecimentoCompanytec call StrToDate on
    // the same text.
    TDateTime d, h;
    return !TryStrToDate(Abast.Data, d) || !TryStrToTime(Abast.Hora, h) || !DmPosto->Dados_Bicos(Abast.Bico);
}

// True means the record is settled, including one found already stored, and the caller may drop
// it; false means it must be offered again. Inside this method Identificado is the parameter,
// which hides the function of that name.
bool TCapturaAbastecimentos::TrataAbastecimentoCompanytec(uFuncoesPosto::TAbastecimentoCBC Abast, bool Identificado)
{
    TDmPosto* dm = DmPosto;
    QStringList alertas;
    bool estoqueBaixo = false;
    bool gravado = false;
    bool jaGravado = false;
    try {
        // A row another terminal holds runs the whole dispensing again, bounded as every write of
        // the till.
        ExecutaAcaoConcorrente([&] {
            // The action may run more than once, so its results are reset at the start of each
            // run. Messages are only collected here and shown after it ends, so a repeated run
            // does not show them twice.
            alertas.clear();
            estoqueBaixo = false;
            gravado = false;
            jaGravado = dm->AbastecimentoJaGravado(Abast);
            if (jaGravado)
                return;
            if (SeguraIrregular(Abast)) {
                alertas << AlertaIrregular(Abast.Bico);
                dm->GravaAbastecimentoLido(Abast, true);
            } else {
                // The checks form a chain: open loss, stock, then counter continuity. Once one
                // marks the record pending the later ones are skipped.
                bool pendente = dm->VerificaRegistroSemComunicacao(Abast.Bico);
                if (!pendente) {
                    const double estoque = RetornaEstoqueBico(Abast.Bico);
                    // With 30 litres in stock and 50 dispensed, a loss of 20 is recorded unless
                    // the nozzle is released for it. The low-stock flag is set either way.
                    if (estoque < Abast.Litros) {
                        estoqueBaixo = true;
                        if (!dm->VerificaBicoLiberadoEstoque(Abast.Bico))
                            dm->GravaPerdaCombustivel(Abast.Bico, Abast.Litros - estoque);
                    }
                    pendente = dm->Dados_Bicos_Perda(Abast.Bico, QStringLiteral("S"), 2);
                }
                if (!pendente) {
                    QString mensagem;
                    pendente = dm->VerificaDescontinuidadeEncerrante(
                        Abast.Bico, Abast.Encerrante, Abast.Litros, StrToDate(Abast.Data), Identificado, mensagem);
                    if (pendente)
                        alertas << mensagem;
                }
                // The record is stored whether pending or not. gravado stays true only for a
                // stored record that is not pending, so pending ones do not fire
                // OnAbastecimentoGravado.
                gravado = dm->GravaAbastecimentoLido(Abast, pendente) && !pendente;
            }
        });
    } catch (const std::exception&) {
        // Kept for the next tick; the controller is not read past it meanwhile.
        return false;
    }
    if (jaGravado)
        return true;
    if (estoqueBaixo)
        AtivaJanelaAplicacao(QStringLiteral("Abastec"));
    for (const QString& a : alertas)
        MensagemAlerta(a, QStringLiteral("ATENCAO"));
    if (gravado && OnAbastecimentoGravado)
        OnAbastecimentoGravado();
    return true;
}

// Walks the listed nozzles when the link is up and idle, then sends the prices again. The pause
// and the prices also happen on a tick in which the walk was skipped.
void TCapturaAbastecimentos::CapturaAbastecimentosControlTech()
{
    if (!sConectado)
        return;
    QPointer<TCapturaAbastecimentos> vivo(this);
    if (kb::StatusCom() == 0 && kb::CommBusy() == 0) {
        ProcessaArquivoComando();
        Timer1->stop();
        for (int linha = 0; linha < ListaAbastecimentos->rowCount(); ++linha) {
            bool segue = true;
            // The try stands inside the loop, so an error on one nozzle does not keep the
            // following ones from being handled.
            try {
                segue = ProcessaBicoControlTech(linha);
            } catch (const std::exception&) {
                // The nozzle is tried again on the next tick.
            }
            if (!vivo)
                return;
            // False comes from a record refused for lack of stock. It ends the whole pass, and the
            // prices are not sent on this tick.
            if (!segue)
                return;
        }
    }
    if (!Espera(Pausa))
        return;
    EnviaPrecos();
}

bool TCapturaAbastecimentos::ProcessaBicoControlTech(int Linha)
{
    TDmPosto* dm = DmPosto;
    QStandardItem* item = ListaAbastecimentos->item(Linha);
    const int bico = item->text().left(2).toInt();
    // Blanked so that a failed status call does not leave the previous nozzle's status to be read
    // below.
    gBufStatus.fill(u' ');
    if (kb::GetStatusBico(bico, gBufStatus) == 0) {
        QuantidadeAtual = QStringLiteral("00000000");
        PrecoAtual = QStringLiteral("00000000");
        const QChar estado = kb::Texto(gBufStatus).at(0);
        // Each known letter selects an icon, and "A" also refreshes the litres from the display.
        // An unknown letter leaves the icon as it was.
        if (estado == QLatin1Char('A')) {
            item->setData(1, RoleImagem);
            gBufDisplay.fill(u' ');
            if (kb::GetDisplay(bico, gBufDisplay) == 0) {
                double litros = 0;
                kb::LeDisplay(kb::Texto(gBufDisplay), QuantidadeAtual, PrecoAtual, litros);
                item->setText(
                    kb::FormataNumeroBico(bico) + QLatin1Char('\r') + FormatFloat(QStringLiteral(",0.000"), litros));
            }
        } else if (estado == QLatin1Char('B')) {
            item->setData(2, RoleImagem);
        } else if (estado == QLatin1Char('L')) {
            item->setData(3, RoleImagem);
        } else if (estado == QLatin1Char('O') || estado == QLatin1Char('e')) {
            item->setData(4, RoleImagem);
        } else if (estado == QLatin1Char('P')) {
            item->setData(0, RoleImagem);
        }
    }
    if (kb::AbastecimentosAguardando(kb::Texto(gBufStatus)) <= 0)
        return true;
    // Blank first: a failed call must not delete the number the last record left here.
    gBufAbastecimento.fill(u' ');
    if (kb::GetAbastecimento(gBufAbastecimento) != 0) {
        const QString anterior = Trecho(gBufAbastecimento, 7, 4);
        // Four blanks fail the test and nothing is deleted, while "0042" deletes number 42. The
        // limit of 128 admits ASCII digits only.
        if (std::all_of(anterior.begin(), anterior.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
            kb::ApagaAbastecimento(anterior.toInt());
        return true;
    }
    ct::TAbastecimentoCBC a;
    int numero = 0;
    // A record that cannot be parsed is neither stored nor deleted, and the walk goes on to the
    // next nozzle.
    if (!kb::LeRegistroControlTech(kb::Texto(gBufAbastecimento), a, numero))
        return true;

    // Stored before: a crash came between its commit and its deletion.
    if (dm->AbastecimentoJaGravado(a)) {
        kb::ApagaAbastecimento(numero);
        return true;
    }
    if (SeguraIrregular(a)) {
        // Stored as pending before it is deleted: if storing throws, the deletion is not reached
        // and the controller still holds the record.
        dm->GravaAbastecimentoLido(a, true);
        kb::ApagaAbastecimento(numero);
        MensagemAlerta(AlertaIrregular(a.Bico), QStringLiteral("ATENCAO"));
        return true;
    }
    // With 25 litres in stock, a record of 40 is neither stored nor deleted, so the controller
    // keeps it and a later tick meets it again.
    if (gEstoqueNegativo == QLatin1String("N") && a.Litros > RetornaEstoqueBico(a.Bico)) {
        AtivaJanelaAplicacao(QStringLiteral("Abastec"));
        MensagemAlerta(QStringLiteral("Saldo insuficiente para atender a venda."), QStringLiteral("ATENCAO"));
        return false;
    }
    const bool gravado = dm->GravaAbastecimentoLido(a, false);
    // Must follow the write: an exception above leaves the record in the controller, and the next
    // tick tries it again.
    kb::ApagaAbastecimento(numero);
    if (gravado && OnAbastecimentoGravado)
        OnAbastecimentoGravado();
    return true;
}

void TCapturaAbastecimentos::ProcessaArquivoComando()
{
    QString caminho;
    // The folder is searched without regard to case, so the command is found under any spelling
    // even on a case-sensitive file system.
    for (const QString& nome : QDir(ProgramFolder()).entryList(QDir::Files))
        if (nome.compare(QLatin1String("comando.vwc"), Qt::CaseInsensitive) == 0)
            caminho = QDir(ProgramFolder()).filePath(nome);
    if (caminho.isEmpty())
        return;
    QFile arquivo(caminho);
    // A file that cannot be opened for both reading and writing stays in place for a later tick.
    if (!arquivo.open(QIODevice::ReadWrite))
        return;
    const QByteArray comando = arquivo.read(kLimiteComando);
    arquivo.close();
    // Removed before the command is carried out, so that the next tick does not run it a second
    // time.
    QFile::remove(caminho);

    const kb::TComandoVwc c = kb::InterpretaComandoVwc(comando);
    // The answer is 'e' unless the library call returns 0. A number that is not positive, or a
    // letter other than L or P, therefore answers 'e' without calling the controller.
    char resposta = 'e';
    if (c.Numero > 0) {
        int r = -1;
        if (c.Letra == 'L')
            r = kb::AutorizaAbastecimento(c.Numero);
        else if (c.Letra == 'P')
            r = kb::AlteraPreco(c.Numero, c.Preco);
        if (r == 0)
            resposta = 'o';
    }
    const QByteArray retorno = kb::RespostaComandoVwc(c, resposta);
    QFile saida(QDir(ProgramFolder()).filePath(QStringLiteral("retorno.vwc")));
    // Earlier answers are removed under any spelling, so a single reply file remains for the
    // program that reads it.
    for (const QString& nome : QDir(ProgramFolder()).entryList(QDir::Files))
        if (nome.compare(QLatin1String("retorno.vwc"), Qt::CaseInsensitive) == 0)
            QFile::remove(QDir(ProgramFolder()).filePath(nome));
    if (saida.open(QIODevice::WriteOnly | QIODevice::Truncate))
        saida.write(retorno);
}
