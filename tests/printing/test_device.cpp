// The device port layer: port texts, serial settings, and bytes through every kind of port.

#include "PrintingSupport.h"
#include "printing/FscDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {
// An unreadable file gives a marker text, so comparing with an empty array tells an emptied file
// from an absent one.
QByteArray LerArquivoDispositivo(const QString& Caminho)
{
    QFile f(Caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void GravarArquivo(const QString& Caminho, const QByteArray& Dados)
{
    // The QFile is flushed and closed when it goes out of scope, so the content is in place before
    // the tested code opens the path.
    QFile f(Caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Dados);
}

// Every byte value once, 00 to FF, so a path that stops at a zero, translates line ends or
// swallows control characters shows up as a difference.
QByteArray TodosOsBytes()
{
    QByteArray r;
    for (int i = 0; i < 256; ++i)
        r.append(char(i));
    return r;
}

// Runs the action and returns the text of the Exception it raised, or a marker when it ended
// normally, so success and failure are both compared as strings. Exceptions of other types pass
// through to the test framework.
template <typename F> QString MensagemDoDispositivo(F&& Acao)
{
    try {
        Acao();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}
} // namespace

// Each row holds a port text, the kind it must resolve to and the text Porta() must give back.
// Bare LPT and COM names come back in upper case, lpt2 as LPT2, while prefixed texts, paths and
// usb keep their case. A name that fits no other rule counts as a raw printer; with a backslash in
// it, it counts as a file.
TEST(FscDevicePorta, DeducesTheKindOfPortFromItsText)
{
    struct Caso {
        const char* porta;
        TFscDeviceType tipo;
        const char* guardada;
    };
    const Caso casos[] = {
        { "TCP:10.0.0.5", dtTCP, "TCP:10.0.0.5" },
        { "tcp:10.0.0.5:9101", dtTCP, "tcp:10.0.0.5:9101" },
        { "RAW:Bematech MP-4200", dtRawPrinter, "RAW:Bematech MP-4200" },
        { "raw:epson", dtRawPrinter, "raw:epson" },
        { "C:\\saida\\cupom.txt", dtFile, "C:\\saida\\cupom.txt" },
        { "/tmp/cupom.TXT", dtFile, "/tmp/cupom.TXT" },
        { "FILE:/tmp/cupom.prn", dtFile, "FILE:/tmp/cupom.prn" },
        { "LPT1", dtParallel, "LPT1" },
        { "lpt2", dtParallel, "LPT2" },
        { "com3", dtSerial, "COM3" },
        { "\\\\.\\COM12", dtSerial, "\\\\.\\COM12" },
        { "USB", dtHook, "USB" },
        { "DLL", dtHook, "DLL" },
        { "usb", dtHook, "usb" },
        { "*", dtRawPrinter, "*" },
        { "ImpressoraQueNaoExiste", dtRawPrinter, "ImpressoraQueNaoExiste" },
        { "saida\\cupom", dtFile, "saida\\cupom" },
        // this machine's own devices and files
        { "/dev/ttyS0", dtSerial, "/dev/ttyS0" },
        { "/dev/ttyUSB0", dtSerial, "/dev/ttyUSB0" },
        { "/dev/ttyACM1", dtSerial, "/dev/ttyACM1" },
        { "/dev/usb/lp0", dtParallel, "/dev/usb/lp0" },
        { "/dev/lp0", dtParallel, "/dev/lp0" },
        { "/var/spool/cupom.prn", dtFile, "/var/spool/cupom.prn" },
    };
    for (const Caso& c : casos) {
        // A fresh device for each row, so no result depends on the type the row before it left.
        TFscDevice dev;
        dev.SetPorta(QString::fromUtf8(c.porta));
        EXPECT_EQ(dev.DeviceType(), c.tipo) << c.porta;
        EXPECT_EQ(dev.Porta(), QString::fromUtf8(c.guardada)) << c.porta;
    }
}

TEST(FscDevicePorta, TellsWhereEachPortTextLeads)
{
    TFscDevice dev;
    // With no port number after the address, TCPPorta falls back to 9100.
    dev.SetPorta(QStringLiteral("TCP:10.0.0.5"));
    EXPECT_EQ(dev.TCPIP(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(dev.TCPPorta(), QStringLiteral("9100"));
    dev.SetPorta(QStringLiteral("tcp:10.0.0.5:9101"));
    EXPECT_EQ(dev.TCPIP(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(dev.TCPPorta(), QStringLiteral("9101"));

    // COM names count from 1 and ttyS names from 0, so COM12 leads to /dev/ttyS11. A /dev path is
    // used unchanged.
    dev.SetPorta(QStringLiteral("COM1"));
    EXPECT_EQ(dev.NomePortaSerial(), QStringLiteral("/dev/ttyS0"));
    dev.SetPorta(QStringLiteral("\\\\.\\COM12"));
    EXPECT_EQ(dev.NomePortaSerial(), QStringLiteral("/dev/ttyS11"));
    dev.SetPorta(QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(dev.NomePortaSerial(), QStringLiteral("/dev/ttyUSB0"));

    // LPT numbers shift down by one in the same way, LPT3 to /dev/lp2, and the FILE: prefix is
    // dropped from a path.
    dev.SetPorta(QStringLiteral("LPT1"));
    EXPECT_EQ(dev.NomeArquivoPorta(), QStringLiteral("/dev/lp0"));
    dev.SetPorta(QStringLiteral("LPT3"));
    EXPECT_EQ(dev.NomeArquivoPorta(), QStringLiteral("/dev/lp2"));
    dev.SetPorta(QStringLiteral("FILE:/tmp/a.prn"));
    EXPECT_EQ(dev.NomeArquivoPorta(), QStringLiteral("/tmp/a.prn"));

    dev.SetPorta(QStringLiteral("RAW:Caixa 1"));
    EXPECT_EQ(dev.NomeImpressoraRaw(), QStringLiteral("Caixa 1"));
}

TEST(FscDevicePorta, RefusesToChangeThePortWhileActiveAndToOpenWithoutOne)
{
    TFscDevice dev;
    EXPECT_EQ(MensagemDoDispositivo([&] { dev.Ativar(); }), QStringLiteral("Porta não definida"));
    EXPECT_FALSE(dev.Ativo());

    // A hook port can be activated with no hardware and no hook set, which makes it a convenient
    // active device here.
    dev.SetPorta(QStringLiteral("DLL"));
    dev.Ativar();
    EXPECT_EQ(MensagemDoDispositivo([&] { dev.SetPorta(QStringLiteral("COM1")); }),
        QStringLiteral("Não é possível mudar a Porta com o Dispositivo Ativo"));
    EXPECT_EQ(dev.Porta(), QStringLiteral("DLL"));
    dev.SetPorta(QStringLiteral("DLL")); // unchanged: allowed
    dev.Desativar();
    dev.SetPorta(QStringLiteral("COM1"));
    EXPECT_EQ(dev.DeviceType(), dtSerial);
}

TEST(FscDevicePorta, DeviceTypeMustAgreeWithThePort)
{
    TFscDevice dev;
    dev.SetPorta(QStringLiteral("TCP:1.2.3.4"));
    // The text after TCP: leaves no doubt about the kind, so another type is refused and the
    // deduced one stays.
    EXPECT_EQ(MensagemDoDispositivo([&] { dev.SetDeviceType(dtSerial); }),
        QStringLiteral("Tipo de dispositivo informado não condiz com o valor da Porta"));
    EXPECT_EQ(dev.DeviceType(), dtTCP);
    dev.SetPorta(QStringLiteral("/srv/impressora"));
    dev.SetDeviceType(dtParallel); // a path may be declared a device, so it is never truncated
    EXPECT_EQ(dev.DeviceType(), dtParallel);
}

TEST(FscDevicePorta, TimeOutHasAFloorExceptOnTcp)
{
    TFscDevice dev;
    dev.SetPorta(QStringLiteral("COM1"));
    dev.SetTimeOut(0);
    EXPECT_EQ(dev.TimeOut(), 1);
    dev.SetTimeOut(7);
    EXPECT_EQ(dev.TimeOut(), 7);
    // The same 0 is accepted under TCP and reads back as 1 once the port is a serial one again, so
    // the floor follows the port and not just the call to SetTimeOut.
    dev.SetPorta(QStringLiteral("TCP:1.2.3.4"));
    dev.SetTimeOut(0);
    EXPECT_EQ(dev.TimeOut(), 0);
    dev.SetPorta(QStringLiteral("COM2"));
    EXPECT_EQ(dev.TimeOut(), 1);
}

TEST(FscDeviceSerial, ParamsStringIsParsedAndWrittenBack)
{
    TFscDevice dev;
    // ParamsString leaves out settings that are at their defaults, hence the empty text, while
    // DeviceToString(false) spells out the serial ones regardless.
    EXPECT_EQ(dev.ParamsString(), QString());
    EXPECT_EQ(dev.DeviceToString(false), QStringLiteral("BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE="));

    // Keys are read in any case and order. The bare word hardflow selects RTS/CTS and is written
    // back twice, as HANDSHAKE=RTS/CTS and as HARDFLOW.
    dev.SetParamsString(QStringLiteral("baud=19200 parity=e data=7 stop=2 hardflow"));
    EXPECT_EQ(dev.Baud(), 19200);
    EXPECT_EQ(dev.Parity(), pEven);
    EXPECT_EQ(dev.Data(), 7);
    EXPECT_EQ(dev.Stop(), s2);
    EXPECT_EQ(dev.HandShake(), hsRTS_CTS);
    EXPECT_TRUE(dev.HardFlow());
    EXPECT_FALSE(dev.SoftFlow());
    EXPECT_EQ(dev.ParamsString(), QStringLiteral("BAUD=19200 DATA=7 PARITY=E STOP=2 HANDSHAKE=RTS/CTS HARDFLOW"));

    // Parsing starts from the defaults: what is not named goes back to them.
    dev.SetParamsString(QStringLiteral("  HANDSHAKE = XON/XOFF  STOP=1,5 sendbytescount=64 SENDBYTESINTERVAL=5 "
                                       "MAXBANDWIDTH=1000 parity=x baud=abc"));
    // Neither baud=abc nor parity=x is a usable value, so both end at their defaults without an
    // exception. Blanks around the equals sign are accepted, and one and a half stop bits are
    // written with a comma.
    EXPECT_EQ(dev.Baud(), 9600);
    EXPECT_EQ(dev.Parity(), pNone);
    EXPECT_EQ(dev.Data(), 8);
    EXPECT_EQ(dev.Stop(), s1eMeio);
    EXPECT_EQ(dev.HandShake(), hsXON_XOFF);
    EXPECT_TRUE(dev.SoftFlow());
    EXPECT_EQ(dev.SendBytesCount(), 64);
    EXPECT_EQ(dev.SendBytesInterval(), 5);
    EXPECT_EQ(dev.MaxBandwidth(), 1000);
    EXPECT_EQ(dev.ParamsString(),
        QStringLiteral("STOP=1,5 HANDSHAKE=XON/XOFF SOFTFLOW MAXBANDWIDTH=1000 "
                       "SENDBYTESCOUNT=64 SENDBYTESINTERVAL=5"));

    dev.SetParamsString(QStringLiteral("BAUD=115200 PARITY=M HANDSHAKE=DTR/DSR"));
    // The chunk settings are not serial defaults: they stay when not named.
    EXPECT_EQ(dev.DeviceToString(false),
        QStringLiteral("BAUD=115200 DATA=8 PARITY=M STOP=1 HANDSHAKE=DTR/DSR "
                       "MAXBANDWIDTH=1000 SENDBYTESCOUNT=64 SENDBYTESINTERVAL=5"));
}

TEST(FscDeviceSerial, RangeChecksKeepTheOldValue)
{
    TFscDevice dev;
    // The range error carries the limits and the usual values in its text, and the refused value
    // is not stored: Baud() still gives 9600.
    EXPECT_EQ(MensagemDoDispositivo([&] { dev.SetBaud(40); }),
        QStringLiteral(
            "Valor deve estar na faixa de 50 a 4000000.\nNormalmente os equipamentos Seriais utilizam: 9600"));
    EXPECT_EQ(dev.Baud(), 9600);
    // One above the upper limit. The first 20 characters are enough to recognise the range error,
    // whose full text is compared above.
    EXPECT_EQ(MensagemDoDispositivo([&] { dev.SetBaud(4000001); }).left(20), QStringLiteral("Valor deve estar na "));
    EXPECT_EQ(MensagemDoDispositivo([&] { dev.SetData(9); }),
        QStringLiteral("Valor deve estar na faixa de 5 a 8.\nNormalmente os equipamentos Seriais utilizam: 7 ou 8"));
    EXPECT_EQ(dev.Data(), 8);
}

TEST(FscDeviceSerial, FlowSwitchesFollowTheHandshake)
{
    TFscDevice dev;
    // Hard and soft flow act as two views of the single handshake value: switching one on replaces
    // the other, and switching one off has an effect only while it is the selected one. DTR/DSR
    // counts as neither.
    dev.SetHardFlow(true);
    EXPECT_EQ(dev.HandShake(), hsRTS_CTS);
    dev.SetSoftFlow(false); // not the selected one: nothing changes
    EXPECT_EQ(dev.HandShake(), hsRTS_CTS);
    dev.SetSoftFlow(true);
    EXPECT_EQ(dev.HandShake(), hsXON_XOFF);
    EXPECT_FALSE(dev.HardFlow());
    dev.SetSoftFlow(false);
    EXPECT_EQ(dev.HandShake(), hsNenhum);
    dev.SetHandShake(hsDTR_DSR);
    EXPECT_FALSE(dev.HardFlow());
    EXPECT_FALSE(dev.SoftFlow());
}

TEST(FscDeviceSerial, AssignCopiesTheLineSettingsButNotThePort)
{
    TFscDevice a, b;
    a.SetPorta(QStringLiteral("COM2"));
    a.SetTimeOut(9);
    a.SetParamsString(QStringLiteral("BAUD=38400 DATA=7 PARITY=O STOP=2 HANDSHAKE=DTR/DSR SENDBYTESCOUNT=10"));
    a.SetProcessMessages(false);
    b.SetPorta(QStringLiteral("TCP:1.1.1.1"));
    b.Assign(a);
    EXPECT_EQ(b.ParamsString(), a.ParamsString());
    EXPECT_FALSE(b.ProcessMessages());
    EXPECT_EQ(b.Porta(), QStringLiteral("TCP:1.1.1.1"));
    // The 9 set on a is not carried over; b was never given a time-out and still reports its
    // initial 3.
    EXPECT_EQ(b.TimeOut(), 3);
}

// ---------------------------------------------------------------- serial line on a pseudo-terminal

class FscDeviceSerialPty : public ::testing::Test {
protected:
    // Declared before dev, so the links exist when SetUp reads their name, and dev is destroyed
    // first, while its line is still there.
    TSocatPty pty;
    TFscDevice dev;
    void SetUp() override
    {
        // The /dev/tty prefix of the link is what makes the device deduce a serial port. A failed
        // assertion in SetUp keeps the test body from running.
        dev.SetPorta(pty.DevicePort());
        ASSERT_EQ(dev.DeviceType(), dtSerial);
    }
    termios Atributos() const
    {
        // The line's settings as the system holds them.
        termios t {};
        // The settings belong to the terminal and not to a descriptor, so a second open sees what
        // the device applied. O_NOCTTY keeps the line from becoming the controlling terminal, and
        // O_NONBLOCK keeps the open from waiting for a carrier.
        const int fd = ::open(QFile::encodeName(pty.DevicePort()).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::tcgetattr(fd, &t), 0);
        ::close(fd);
        return t;
    }
};

TEST_F(FscDeviceSerialPty, SettingsAreAppliedToTheOpenLine)
{
    // A pseudo-terminal keeps 8 data bits and no parity whatever it is told, so those two are
    // checked on the way they are refused below.
    dev.SetParamsString(QStringLiteral("BAUD=19200 STOP=2 HARDFLOW"));
    dev.Ativar();
    ASSERT_TRUE(dev.Ativo());
    termios t = Atributos();
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B19200));
    EXPECT_EQ(::cfgetispeed(&t), speed_t(B19200));
    // CSIZE covers several bits, so the size is masked out and compared with CS8; the checks after
    // it look at single flags.
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_iflag & IXON);

    // Changed while open: applied at once.
    dev.SetBaud(115200);
    dev.SetStop(s1);
    // Selecting software flow must also take CRTSCTS down, as only one handshake is in force. IXON
    // obeys the other side's stop character and IXOFF sends our own, so both are expected.
    dev.SetSoftFlow(true);
    t = Atributos();
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B115200));
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_TRUE(t.c_iflag & IXON);
    EXPECT_TRUE(t.c_iflag & IXOFF);

    // A setting the line refuses raises and leaves the old one in place.
    EXPECT_TRUE(MensagemDoDispositivo([&] {
        // POSIX lets tcsetattr report success when only part of a request was carried out, so a
        // refusal like this one may show only when the settings are read back.
        dev.SetData(7);
    }).startsWith(QStringLiteral("Erro ao configurar os bits de dados na porta ") + pty.DevicePort()));
    EXPECT_EQ(dev.Data(), 8);
    EXPECT_TRUE(MensagemDoDispositivo([&] {
        dev.SetParity(pEven);
    }).startsWith(QStringLiteral("Erro ao configurar a paridade na porta ")));
    EXPECT_EQ(dev.Parity(), pNone);
    EXPECT_TRUE(dev.Ativo());

    // An empty text names no setting, so speed and flow control return to their defaults, on the
    // open line as well.
    dev.SetParamsString(QString());
    t = Atributos();
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B9600));
    EXPECT_FALSE(t.c_iflag & IXON);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    dev.Desativar();
    EXPECT_FALSE(dev.Ativo());

    // Opening with settings the line refuses leaves the device closed.
    dev.SetData(7);
    // The closed device accepted 7 data bits because no line was there to refuse them; the error
    // comes up only in Ativar.
    EXPECT_TRUE(
        MensagemDoDispositivo([&] { dev.Ativar(); }).startsWith(QStringLiteral("Erro ao configurar os bits de dados")));
    EXPECT_FALSE(dev.Ativo());
}

TEST_F(FscDeviceSerialPty, BytesSentArriveIntactInChunks)
{
    dev.SetParamsString(QStringLiteral("SENDBYTESCOUNT=100 SENDBYTESINTERVAL=1"));
    dev.Ativar();
    // 512 bytes in chunks of 100 make five full chunks and one of 12, so several joins fall inside
    // the data. A byte lost or repeated at a join breaks the comparison.
    const QByteArray dados = TodosOsBytes() + TodosOsBytes();
    dev.EnviaString(dados);
    dev.EnviaByte(0x1B);
    EXPECT_EQ(pty.ReadPeer(dados.size() + 1), dados + H("1B"));
}

TEST_F(FscDeviceSerialPty, ClosingReportsToTheHandlerButDestructionDoesNot)
{
    // Declared outside the block, so a report made during destruction would still land in a live
    // vector and be seen.
    std::vector<TFscSerialStatusReason> vistos;
    {
        TFscDevice aberto;
        aberto.SetPorta(pty.DevicePort());
        aberto.OnStatus = [&vistos](TFscSerialStatusReason Motivo, const QString&) { vistos.push_back(Motivo); };
        aberto.Ativar();
        ASSERT_FALSE(vistos.empty());
        // Only the first and the last reason are compared, which leaves room for other reports
        // between them.
        EXPECT_EQ(vistos.front(), srConnect);
        aberto.Desativar();
        EXPECT_EQ(vistos.back(), srClose);
        // Opened again and the list emptied, so the block ends with an active device and anything
        // recorded from here on comes from its destruction.
        aberto.Ativar();
        vistos.clear();
    }
    EXPECT_TRUE(vistos.empty());
}

TEST_F(FscDeviceSerialPty, ReadsUpToATerminatorOrACountAndTimesOut)
{
    dev.Ativar();
    // Nine bytes, taken in steps: reading up to 0D gives ABC and consumes the 0D, since the next
    // three bytes are XYZ. LeByte then takes the 00, and the 01 is left for the last read.
    pty.WritePeer(H("'ABC' 0D 'XYZ' 00 01"));
    EXPECT_EQ(dev.LeString(2000, 0, H("0D")), QByteArray("ABC"));
    EXPECT_EQ(dev.LeString(2000, 3), QByteArray("XYZ"));
    EXPECT_EQ(dev.LeByte(2000), 0);
    // The count left is what shows that the 00 was really taken from the line: had LeByte given 0
    // without reading, two bytes would still be pending.
    EXPECT_EQ(dev.BytesParaLer(), 1);
    EXPECT_EQ(dev.LeString(2000), H("01")); // whatever is pending

    pty.WritePeer("12");
    QElapsedTimer relogio;
    relogio.start();
    // Five bytes are asked for and two were sent, so the read has to run out its 300 ms. The two
    // are not lost: they are part of the 9 counted below, with the 7 of the garbage.
    const QString erro = MensagemDoDispositivo([&] { dev.LeString(300, 5); });
    EXPECT_GE(relogio.elapsed(), 300);
    EXPECT_LT(relogio.elapsed(), 60000); // it gives up: only a wait without a limit fails
    EXPECT_EQ(erro, QStringLiteral("Tempo de espera esgotado na porta: ") + pty.DevicePort());

    pty.WritePeer("garbage");
    // socat relays at its own pace: wait until the line holds the "12" the timed-out read left
    // and the garbage, so the purge really has something to throw away.
    QElapsedTimer espera;
    espera.start();
    while (dev.BytesParaLer() < 9 && espera.elapsed() < 60000)
        QThread::msleep(10);
    ASSERT_EQ(dev.BytesParaLer(), 9);
    dev.Limpar();
    // Sent after the purge; any of the nine old bytes that survived it would stand before OK and
    // break the comparison.
    pty.WritePeer("OK\r");
    EXPECT_EQ(dev.LeString(2000, 0, "\r"), QByteArray("OK"));
}

TEST_F(FscDeviceSerialPty, AStalledLineRaisesAfterTheTimeOut)
{
    // SetTimeOut counts in seconds, while the time given to LeString is in milliseconds.
    dev.SetTimeOut(1);
    dev.Ativar();
    // Nobody reads the other end: the pseudo-terminals fill up and the line stalls.
    const QByteArray muito(8 * 1024 * 1024, 'x');
    QElapsedTimer relogio;
    relogio.start();
    // The first bytes still fit in the terminal buffers, so the error arises in the middle of the
    // send, with part of the data already gone.
    EXPECT_EQ(MensagemDoDispositivo([&] { dev.EnviaString(muito); }),
        QStringLiteral("Erro ao enviar dados para a porta: ") + pty.DevicePort());
    EXPECT_LT(relogio.elapsed(), 60000); // it gives up: only a wait without a limit fails
}

TEST(FscDeviceSerialMissing, OpeningAnAbsentSerialDeviceRaisesAndStaysClosed)
{
    TFscDevice dev;
    dev.SetPorta(QStringLiteral("/dev/ttyNaoExiste9"));
    EXPECT_NE(MensagemDoDispositivo([&] { dev.Ativar(); }), QStringLiteral("<no exception>"));
    EXPECT_FALSE(dev.Ativo());
    // Asking whether a port that cannot be opened is on line gives false instead of raising.
    EXPECT_FALSE(dev.EmLinha(1));
}

TEST(FscDeviceSerialList, ListsOnlyPresentSerialDevices)
{
    // Starts with a foreign entry, so the loop also shows that the old content is dropped: lixo
    // would fail the prefix check. An empty result passes, as a machine may have no serial ports.
    QStringList portas { QStringLiteral("lixo") };
    TFscDevice::AcharPortasSeriais(portas, 64);
    for (const QString& p : portas) {
        EXPECT_TRUE(p.startsWith(QStringLiteral("/dev/tty"))) << p.toStdString();
        EXPECT_TRUE(QFile::exists(p)) << p.toStdString();
    }
}

// ---------------------------------------------------------------- TCP

TEST(FscDeviceTcp, AListenerReceivesTheBytes)
{
    TFakeTcpPrinter impressora;
    impressora.Answer(H("10 04 01"), H("16"));
    TFscDevice dev;
    dev.SetPorta(impressora.PortText());
    EXPECT_EQ(dev.DeviceType(), dtTCP);
    dev.Ativar();
    ASSERT_TRUE(dev.Ativo());
    const QByteArray dados = TodosOsBytes();
    dev.EnviaString(dados);
    // This wait does more than check the data: once all 256 bytes are in, the printer has finished
    // with them, so the query sent next starts on an empty buffer and is recognised.
    EXPECT_EQ(impressora.WaitReceived(dados.size()), dados);
    dev.EnviaString(H("10 04 01"));
    EXPECT_EQ(dev.LeString(2000, 1), H("16"));
    dev.Desativar();
    EXPECT_FALSE(dev.Ativo());
}

TEST(FscDeviceTcp, WaitsProcessWindowEventsOnlyWhenAsked)
{
    TFakeTcpPrinter impressora;
    for (bool eventos : { true, false }) {
        TFscDevice dev;
        dev.SetProcessMessages(eventos);
        dev.SetPorta(impressora.PortText());
        dev.Ativar();
        bool disparou = false;
        // The timer is due after 20 ms, well inside the 300 ms read, but it can fire there only if
        // the wait runs the event loop.
        QTimer::singleShot(20, [&] { disparou = true; });
        EXPECT_NE(MensagemDoDispositivo([&] { dev.LeString(300, 1); }), QStringLiteral("<no exception>"));
        EXPECT_EQ(disparou, eventos);
        // In the round without events the timer is overdue by now, so one pass fires it. This has
        // to happen before disparou, captured by reference, goes out of scope.
        QCoreApplication::processEvents();
        EXPECT_TRUE(disparou);
    }
}

TEST(FscDeviceTcp, ARefusedConnectionRaisesTheSocketTextAndStaysInactive)
{
    quint16 porta;
    {
        TFakeTcpPrinter fechada; // a port that nobody listens on once it is gone
        porta = fechada.Port();
    }
    // Waiting with events and waiting without them must both end in the same text and the same
    // inactive state.
    for (bool eventos : { true, false }) {
        TFscDevice dev;
        dev.SetProcessMessages(eventos);
        dev.SetPorta(QStringLiteral("TCP:127.0.0.1:%1").arg(porta));
        EXPECT_EQ(MensagemDoDispositivo([&] { dev.Ativar(); }), QStringLiteral("Connection refused"));
        EXPECT_FALSE(dev.Ativo());
    }
}

TEST(FscDeviceTcp, AConnectionThatHangsTimesOut)
{
    // A listener that never accepts, with its backlog already full: the next connection hangs.
    const int ouvinte = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // sin_port stays 0, so the kernel picks the port and getsockname below tells which.
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(ouvinte, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(ouvinte, 0), 0);
    socklen_t len = sizeof addr;
    ::getsockname(ouvinte, reinterpret_cast<sockaddr*>(&addr), &len);
    std::vector<int> cheios;
    // Linux still queues a connection with a backlog of 0, hence several fillers. They are
    // non-blocking, since a blocking connect on a full queue would hang the test right here.
    for (int i = 0; i < 4; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        cheios.push_back(s);
    }
    // The fillers connect in the background, so they get a moment to take up the queue before
    // anything is measured.
    QThread::msleep(100);
    for (bool eventos : { true, false }) {
        TFscDevice dev;
        dev.SetProcessMessages(eventos);
        dev.SetPorta(QStringLiteral("TCP:127.0.0.1:%1").arg(ntohs(addr.sin_port)));
        dev.SetTimeOut(1);
        QElapsedTimer relogio;
        relogio.start();
        EXPECT_EQ(
            MensagemDoDispositivo([&] { dev.Ativar(); }), QStringLiteral("Tempo de conexão esgotado: ") + dev.Porta());
        // The lower bound lies 100 ms under the one-second time-out, which leaves room for timer
        // granularity.
        EXPECT_GE(relogio.elapsed(), 900);
        EXPECT_LT(relogio.elapsed(), 60000); // it gives up: only a wait without a limit fails
        EXPECT_FALSE(dev.Ativo());
    }
    for (int s : cheios)
        ::close(s);
    ::close(ouvinte);
}

// ---------------------------------------------------------------- files and parallel devices

TEST(FscDeviceArquivo, AFilePortStartsAfreshAndAppendsEachSend)
{
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("cupom.prn"));
    GravarArquivo(arquivo, "velho");
    // The same path with and without its prefix. The second round finds the 258 bytes of the first
    // one in the file, so the emptying is put to the test again.
    for (const QString& porta : { QStringLiteral("FILE:") + arquivo, arquivo }) {
        TFscDevice dev;
        dev.SetPorta(porta);
        ASSERT_EQ(dev.DeviceType(), dtFile);
        // 256 bytes in chunks of 7 make 36 full chunks and a rest of 4, so an uneven last chunk is
        // covered too.
        dev.SetSendBytesCount(7);
        dev.Ativar();
        // Empty, and not the missing marker: the file is there and cleared as soon as the port is
        // active, before any send.
        EXPECT_EQ(LerArquivoDispositivo(arquivo), QByteArray());
        dev.EnviaString(TodosOsBytes());
        dev.EnviaString(H("0D 0A"));
        EXPECT_EQ(LerArquivoDispositivo(arquivo), TodosOsBytes() + H("0D 0A"));
        dev.Desativar();
    }
}

TEST(FscDeviceArquivo, AFileMissingAtSendIsCreated)
{
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("saida.txt"));
    TFscDevice dev;
    dev.SetPorta(arquivo);
    dev.Ativar();
    // Bytes written through a handle kept since Ativar would go to the unlinked file and never
    // show at this path, so the send has to open the file by name.
    QFile::remove(arquivo);
    dev.EnviaString("abc");
    EXPECT_EQ(LerArquivoDispositivo(arquivo), QByteArray("abc"));
}

TEST(FscDeviceArquivo, AFileInAMissingFolderRaises)
{
    TFscDevice dev;
    // The .txt ending makes this a file port. Such a port creates its file but not the folders
    // above it.
    dev.SetPorta(QStringLiteral("/tmp/nao/existe/esta/pasta/x.txt"));
    EXPECT_TRUE(MensagemDoDispositivo([&] { dev.Ativar(); }).startsWith(QStringLiteral("Erro de E/S em")));
    EXPECT_FALSE(dev.Ativo());
}

TEST(FscDeviceParalela, ADeviceTargetIsNeverTruncatedNorCreated)
{
    // A path under /dev counts as a parallel device even though this one is a plain file, which
    // lets the test read back what a device would have received.
    const QString alvo = QStringLiteral("/dev/shm/tivenco-lp-%1").arg(QCoreApplication::applicationPid());
    GravarArquivo(alvo, "JA ESTAVA");
    {
        TFscDevice dev;
        dev.SetPorta(alvo);
        ASSERT_EQ(dev.DeviceType(), dtParallel);
        dev.Ativar();
        // A file port would have emptied the target by now; a device keeps what is there, and the
        // sends go after it.
        EXPECT_EQ(LerArquivoDispositivo(alvo), QByteArray("JA ESTAVA"));
        dev.EnviaString(H("1B 40 00 FF"));
        EXPECT_EQ(LerArquivoDispositivo(alvo), QByteArray("JA ESTAVA") + H("1B 40 00 FF"));
        dev.Desativar();
    }
    QFile::remove(alvo);

    TFscDevice ausente;
    // The same path, now absent. For a device that is an error, so a mistyped name raises instead
    // of quietly becoming a new file, as the check after it confirms.
    ausente.SetPorta(alvo);
    EXPECT_TRUE(MensagemDoDispositivo([&] { ausente.Ativar(); }).startsWith(QStringLiteral("Erro de E/S em")));
    EXPECT_FALSE(QFile::exists(alvo));
    EXPECT_FALSE(ausente.Ativo());
}

TEST(FscDeviceParalela, WritesToARealCharacterDevice)
{
    TFscDevice dev;
    // Nothing can be read back from this device, so the test rests on opening and sending without
    // an exception and on the node still being there.
    dev.SetPorta(QStringLiteral("/dev/null"));
    ASSERT_EQ(dev.DeviceType(), dtParallel);
    dev.Ativar();
    dev.EnviaString("descartado");
    EXPECT_TRUE(QFile::exists(QStringLiteral("/dev/null")));
}

// ---------------------------------------------------------------- hooks and positioned text

TEST(FscDeviceHook, SendsAndReadsThroughTheHooks)
{
    TFscDevice dev;
    dev.SetPorta(QStringLiteral("USB"));
    QByteArray enviado;
    // The empty answer in the middle plays a moment when the device has nothing to give.
    QList<QByteArray> respostas { "AB", "", "CD" };
    dev.HookEnviaString = [&](const QByteArray& s) { enviado += s; };
    dev.HookLeString = [&](int, int, QByteArray& r) { r = respostas.isEmpty() ? QByteArray() : respostas.takeFirst(); };
    dev.Ativar();
    dev.EnviaString("xyz");
    EXPECT_EQ(enviado, QByteArray("xyz"));
    // AB is one short of the three bytes asked for, the empty answer does not end the wait, and CD
    // brings the total to four. The surplus byte is returned and not cut off.
    EXPECT_EQ(dev.LeString(1000, 3), QByteArray("ABCD"));
    QElapsedTimer relogio;
    relogio.start();
    EXPECT_EQ(dev.LeString(100), QByteArray()); // nothing more: waits the whole time-out
    EXPECT_GE(relogio.elapsed(), 100);
    // With the hook giving nothing more, LeByte ends its wait with 0 and no exception.
    EXPECT_EQ(dev.LeByte(50), 0);
}

TEST(FscDevicePos, PositionedTextMovesWithLineFeedsBlanksAndEjects)
{
    TFscDevice dev;
    dev.SetPorta(QStringLiteral("DLL"));
    QByteArray saida;
    dev.HookEnviaString = [&](const QByteArray& s) { saida += s; };
    dev.Ativar();
    dev.ImprimePos(2, 3, "AB"); // two lines down, three blanks
    dev.ImprimePos(2, 10, "C"); // same line, further right
    dev.ImprimePos(3, 1, "D"); // next line, back to the margin
    dev.ImprimePos(1, 0, "E"); // an earlier line: new page
    dev.ImprimePos(1, 0, ""); // nothing
    dev.ImprimePos(-1, 0, "F"); // nothing
    EXPECT_EQ(saida, H("0A 0A 20 20 20 'AB' 20 20 20 20 20 'C' 0A 0D 20 'D' 0C 0A 0D 'E'"));
}

// ---------------------------------------------------------------- print queues

TEST(FscDeviceRaw, PrintQueuesReceiveTheExactBytes)
{
    TPrivateCups cups;
    // This is the queue the port text * has to reach further down.
    const QString caixa = cups.AddQueue(QStringLiteral("Caixa1"), true);
    const QString cozinha = cups.AddQueue(QStringLiteral("Cozinha"));
    const QByteArray dados = TodosOsBytes();

    TFscDevice dev;
    dev.SetPorta(QStringLiteral("RAW:Cozinha"));
    dev.Ativar();
    dev.EnviaString(dados);
    dev.EnviaString(H("1D 56 00"));
    // Two sends have to arrive complete and in order, 256 + 3 bytes. If they do not, the print
    // server's own log is shown with the failure.
    EXPECT_EQ(cups.WaitJobs(cozinha, dados.size() + 3), dados + H("1D 56 00")) << cups.ErrorLog().toStdString();
    dev.Desativar();

    TFscDevice padrao;
    padrao.SetPorta(QStringLiteral("*"));
    padrao.Ativar();
    padrao.EnviaString(dados);
    EXPECT_EQ(cups.WaitJobs(caixa, dados.size()), dados) << cups.ErrorLog().toStdString();

    // A plain name that is a queue of the system.
    TFscDevice nome;
    nome.SetPorta(QStringLiteral("Cozinha"));
    EXPECT_EQ(nome.DeviceType(), dtRawPrinter);
    nome.Ativar();
    nome.EnviaString("fim");
    // The result covers all that the queue has received so far, so the 259 bytes of the first
    // device come again before the three new ones, 262 in all.
    EXPECT_EQ(cups.WaitJobs(cozinha, dados.size() + 6), dados + H("1D 56 00 'fim'"));
}

TEST(FscDeviceRaw, AnUnknownQueueOrNoQueueAtAllRaises)
{
    // The server starts without queues, so * finds neither a default nor a first one to use.
    TPrivateCups cups;
    TFscDevice dev;
    dev.SetPorta(QStringLiteral("*"));
    EXPECT_EQ(
        MensagemDoDispositivo([&] { dev.Ativar(); }), QStringLiteral("Erro Nenhuma impressora Padrão foi detectada"));
    EXPECT_FALSE(dev.Ativo());

    // The failed activation left the port text in place, so the same device can simply be
    // activated again. The queue is looked up at that moment and not when the port was set.
    cups.AddQueue(QStringLiteral("Balcao"));
    dev.Ativar(); // no default: the first queue
    EXPECT_TRUE(dev.Ativo());
    dev.Desativar();

    TFscDevice outra;
    // Setting a port that names an unknown queue raises nothing; the name is checked when the
    // device is activated.
    outra.SetPorta(QStringLiteral("RAW:NaoExiste"));
    EXPECT_EQ(MensagemDoDispositivo([&] { outra.Ativar(); }), QStringLiteral("Impressora não encontrada [NaoExiste]"));
    EXPECT_FALSE(outra.Ativo());
    outra.SetPorta(QStringLiteral("balcao")); // queue names are matched exactly
    EXPECT_EQ(MensagemDoDispositivo([&] { outra.Ativar(); }), QStringLiteral("Impressora não encontrada [balcao]"));
}
