/*
 * Sends bytes to one device, and reads them back where the type allows, with the type deduced from
 * the port text: serial line, TCP socket, raw print queue, file, parallel device or callbacks.
 * SetPorta fixes the type while the device is inactive, Ativar opens or checks the target,
 * EnviaString and LeString switch on FDeviceType, and Desativar closes it. Serial and TCP keep a
 * QIODevice open and share one send loop and one receive loop, while files and print queues are
 * opened anew for each send. ImprimePos builds on EnviaString and tracks the print position.
 */
#include "printing/FscDevice.h"

#include "platform/print/RawPrint.h"
#include "platform/sys/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTcpSocket>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
const QString kMsgPortaNaoDefinida = QStringLiteral("Porta não definida");

QString ErroSistema(const QString& Arquivo, int Erro)
{
    return QStringLiteral("Erro de E/S em %1: %2").arg(Arquivo, QString::fromLocal8Bit(strerror(Erro)));
}

// Opens a path for writing; a parallel device is never created nor truncated.
int AbreArquivo(const QString& Nome, int Flags)
{
    const QByteArray path = QFile::encodeName(Nome);
    int fd;
    // A signal can interrupt open before it finishes, so EINTR means try again. O_CLOEXEC keeps
    // the descriptor out of child programs, and O_NOCTTY stops a terminal device from becoming the
    // controlling terminal.
    do {
        fd = ::open(path.constData(), Flags | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw EInOutError(ErroSistema(Nome, errno));
    return fd;
}

// write may accept only part of the data, so the pointer and the remaining count advance until
// nothing is left. On failure the descriptor is closed here before the throw, so the caller closes
// it only after a normal return.
void EscreveTudo(int fd, const QString& Nome, const char* Dados, qsizetype Tamanho)
{
    while (Tamanho > 0) {
        ssize_t n = ::write(fd, Dados, size_t(Tamanho));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, because close may overwrite errno.
            int erro = errno;
            ::close(fd);
            throw EInOutError(ErroSistema(Nome, erro));
        }
        Dados += n;
        Tamanho -= n;
    }
}

// "COM3" -> 3, "LPT1" -> 1; 0 when the text is not the prefix followed by a number.
int NumeroPorta(const QString& Texto, const QString& Prefixo)
{
    if (!Texto.startsWith(Prefixo, Qt::CaseInsensitive))
        return 0;
    bool ok = false;
    // toInt accepts no trailing text, so "COM3:" gives 0, just as "COM" does.
    int n = Texto.mid(Prefixo.size()).toInt(&ok);
    return ok && n > 0 ? n : 0;
}
} // namespace

TFscDevice::TFscDevice(TComponent* AOwner)
    : TComponent(AOwner)
{
    SetDefaultValues();
}

// Closes the streams directly and not through Desativar, so destruction does not wait for the
// handshake line. OnStatus may still be called from here, with srClose, when a serial port exists.
TFscDevice::~TFscDevice()
{
    FechaSerial();
    FechaTCP();
}

void TFscDevice::Status(TFscSerialStatusReason Reason, const QString& Value) const
{
    if (OnStatus)
        OnStatus(Reason, Value);
}

void TFscDevice::Espera(int ms) const
{
    // The bandwidth pause in EnviaStringStream reads the clock a second time and may come out at
    // zero or below, which must not wait.
    if (ms <= 0)
        return;
    if (FProcessMessages)
        SleepProcessingEvents(ms);
    else
        Sleep(ms);
}

void TFscDevice::SetAtivo(bool Value)
{
    if (Value)
        Ativar();
    else
        Desativar();
}

// Resets the line settings and the print position but leaves the port, the time-out, the bandwidth
// limit and the send pacing as they are. In the constructor the closing ConfigurarSerial does
// nothing, since no port is open yet.
void TFscDevice::SetDefaultValues()
{
    FHardFlow = false;
    FSoftFlow = false;
    FHandShake = hsNenhum;
    FParity = pNone;
    FData = 8;
    FBaud = 9600;
    FStop = s1;
    FPosLinha = 0;
    FPosColuna = 0;
    ConfigurarSerial();
}

// Copies settings and callbacks, not the identity of the device: port, type, time-out, active
// state and print position stay those of this object. If its own serial port is open, the copied
// settings are applied to it at once.
void TFscDevice::Assign(const TFscDevice& Source)
{
    FBaud = Source.FBaud;
    FData = Source.FData;
    FParity = Source.FParity;
    FStop = Source.FStop;
    FMaxBandwidth = Source.FMaxBandwidth;
    FSendBytesCount = Source.FSendBytesCount;
    FSendBytesInterval = Source.FSendBytesInterval;
    FHandShake = Source.FHandShake;
    FSoftFlow = Source.FSoftFlow;
    FHardFlow = Source.FHardFlow;
    FProcessMessages = Source.FProcessMessages;
    OnStatus = Source.OnStatus;
    HookEnviaString = Source.HookEnviaString;
    HookLeString = Source.HookLeString;
    ConfigurarSerial();
}

// ---------------------------------------------------------------- port text

TFscDeviceType TFscDevice::DeduzirTipoPorta(const QString& APorta) const
{
    // The first match decides, so the order matters. The explicit prefixes come early:
    // "RAW:notas.txt" is a print queue although it ends in .TXT, and "RAW:" also lets a queue
    // whose name begins with COM or LPT be reached.
    const QString up = APorta.toUpper();
    if (APorta == QLatin1String("*"))
        return dtRawPrinter;
    if (up.startsWith(QLatin1String("TCP:")))
        return dtTCP;
    if (up.startsWith(QLatin1String("RAW:")))
        return dtRawPrinter;
    if (up.endsWith(QLatin1String(".TXT")))
        return dtFile;
    if (up.startsWith(QLatin1String("FILE:")))
        return dtFile;
    if (up.startsWith(QLatin1String("LPT")))
        return dtParallel;
    if (up.startsWith(QLatin1String("COM")))
        return dtSerial;
    if (APorta.startsWith(QLatin1String("\\\\.\\")))
        return dtSerial;
    if (!up.isEmpty() && QStringLiteral("USB|DLL").contains(up))
        return dtHook;
    // Device and file paths of this machine.
    if (APorta.startsWith(QLatin1String("/dev/tty")))
        return dtSerial;
    // Must follow the /dev/tty test and precede the plain path test: /dev/ttyUSB0 is serial,
    // /dev/usb/lp0 parallel and /tmp/saida a file.
    if (APorta.startsWith(QLatin1String("/dev/")))
        return dtParallel;
    if (APorta.startsWith(QLatin1Char('/')))
        return dtFile;
    // Only a name with "\" would end differently if it named no queue, so only then is the
    // print system asked.
    if (APorta.contains(QLatin1Char('\\'))) {
        const QStringList impressoras = RawPrinterNames();
        if (impressoras.contains(APorta, Qt::CaseInsensitive))
            return dtRawPrinter;
        return dtFile;
    }
    // An empty port ends here too; Ativar refuses it before the type is used.
    return dtRawPrinter;
}

// The port can change only while inactive, because the open stream and the switches on FDeviceType
// depend on it. The type, the TCP host and the TCP port are all derived again from the new text.
void TFscDevice::SetPorta(const QString& Value)
{
    if (Value == FPorta)
        return;
    if (FAtivo)
        throw EFscDeviceException(QStringLiteral("Não é possível mudar a Porta com o Dispositivo Ativo"));
    const QString up = Value.toUpper();
    if (up.startsWith(QLatin1String("LPT")) || up.startsWith(QLatin1String("COM")))
        FPorta = up;
    else
        FPorta = Value;
    FDeviceType = DeduzirTipoPorta(FPorta);
    if (FDeviceType != dtTCP && FTimeOut < 1)
        FTimeOut = 1; // only a TCP port may wait without limit
    FTCPIP.clear();
    FTCPPorta.clear();
    if (FDeviceType == dtTCP) {
        // "TCP:caixa:9100" leaves "caixa:9100" after the four prefix characters; the colon at
        // index 5 splits it into host "caixa" and port "9100". "TCP:caixa" has no colon, so the
        // port falls back to 9100.
        const QString resto = FPorta.mid(4);
        const int p = resto.indexOf(QLatin1Char(':'));
        FTCPIP = p < 0 ? resto : resto.left(p);
        // Five characters are enough for the highest TCP port, 65535.
        FTCPPorta = p < 0 ? QString() : resto.mid(p + 1, 5).trimmed();
        if (FTCPPorta.isEmpty())
            FTCPPorta = QStringLiteral("9100");
    }
}

void TFscDevice::SetDeviceType(TFscDeviceType Value)
{
    if (Value == FDeviceType)
        return;
    // The type follows the port; only a file path may be declared a device and back, which
    // changes whether it is truncated.
    const TFscDeviceType deduzido = DeduzirTipoPorta(FPorta);
    // Declaring /tmp/saida as dtParallel means that Ativar no longer removes it, but also that it
    // must already exist, since only dtFile opens with O_CREAT.
    const bool arquivos = (Value == dtFile || Value == dtParallel) && (deduzido == dtFile || deduzido == dtParallel);
    if (Value != deduzido && !arquivos)
        throw EFscDeviceException(QStringLiteral("Tipo de dispositivo informado não condiz com o valor da Porta"));
    FDeviceType = Value;
}

// The value is in seconds. For TCP, zero or less makes the connection wait without limit; the
// other types are held to at least 1. SetPorta applies the same minimum when the port moves away
// from TCP.
void TFscDevice::SetTimeOut(int Value)
{
    if (FDeviceType == dtTCP)
        FTimeOut = Value;
    else
        FTimeOut = qMax(1, Value);
}

QString TFscDevice::NomePortaSerial() const
{
    QString nome = FPorta;
    if (nome.startsWith(QLatin1String("\\\\.\\")))
        nome = nome.mid(4);
    if (int n = NumeroPorta(nome, QStringLiteral("COM")))
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    return nome;
}

QString TFscDevice::NomeArquivoPorta() const
{
    QString nome = FPorta;
    if (nome.startsWith(QLatin1String("FILE:"), Qt::CaseInsensitive))
        nome = nome.mid(5);
    // LPT numbers start at 1 and the lp devices at 0, so LPT1 is /dev/lp0.
    if (int n = NumeroPorta(nome, QStringLiteral("LPT")))
        return QStringLiteral("/dev/lp%1").arg(n - 1);
    return nome;
}

QString TFscDevice::NomeImpressoraRaw() const
{
    if (FPorta.startsWith(QLatin1String("RAW:"), Qt::CaseInsensitive))
        return FPorta.mid(4);
    return FPorta;
}

// ---------------------------------------------------------------- serial settings

void TFscDevice::SetBaud(int Value)
{
    if (Value == FBaud)
        return;
    if (Value < 50 || Value > 4000000)
        throw EFscDeviceException(QStringLiteral("Valor deve estar na faixa de 50 a 4000000.\n"
                                                 "Normalmente os equipamentos Seriais utilizam: 9600"));
    Reconfigurar(FBaud, Value);
}

void TFscDevice::SetData(int Value)
{
    if (Value == FData)
        return;
    if (Value < 5 || Value > 8)
        throw EFscDeviceException(QStringLiteral("Valor deve estar na faixa de 5 a 8.\n"
                                                 "Normalmente os equipamentos Seriais utilizam: 7 ou 8"));
    Reconfigurar(FData, Value);
}

void TFscDevice::SetParity(TFscSerialParity Value)
{
    Reconfigurar(FParity, Value);
}

void TFscDevice::SetStop(TFscSerialStop Value)
{
    Reconfigurar(FStop, Value);
}

// FHandShake and the two flow flags must always agree, so they change together here. If the open
// port refuses the new mode, all three return to the old one, the port is configured again and the
// first error goes on to the caller.
void TFscDevice::SetHandShake(TFscHandShake Value)
{
    const TFscHandShake antes = FHandShake;
    FHandShake = Value;
    FHardFlow = Value == hsRTS_CTS;
    FSoftFlow = Value == hsXON_XOFF;
    try {
        ConfigurarSerial();
    } catch (const Exception&) {
        FHandShake = antes;
        FHardFlow = antes == hsRTS_CTS;
        FSoftFlow = antes == hsXON_XOFF;
        RestaurarSerial();
        throw;
    }
}

// Swallows a second failure on purpose: it runs while SetHandShake is handling an exception, and
// that first error is the one the caller should see.
void TFscDevice::RestaurarSerial()
{
    try {
        ConfigurarSerial();
    } catch (const Exception&) {
    }
}

// Turning the flag off clears the handshake only when it is RTS/CTS, so SetHardFlow(false) does
// not cancel XON/XOFF or DTR/DSR. SetSoftFlow keeps the same rule for its own mode.
void TFscDevice::SetHardFlow(bool Value)
{
    if (Value)
        SetHandShake(hsRTS_CTS);
    else if (FHandShake == hsRTS_CTS)
        SetHandShake(hsNenhum);
    else
        ConfigurarSerial();
}

void TFscDevice::SetSoftFlow(bool Value)
{
    if (Value)
        SetHandShake(hsXON_XOFF);
    else if (FHandShake == hsXON_XOFF)
        SetHandShake(hsNenhum);
    else
        ConfigurarSerial();
}

QChar TFscDevice::ParityToChar(TFscSerialParity Value)
{
    switch (Value) {
    case pOdd:
        return QLatin1Char('O');
    case pEven:
        return QLatin1Char('E');
    case pMark:
        return QLatin1Char('M');
    case pSpace:
        return QLatin1Char('S');
    case pNone:
        break;
    }
    return QLatin1Char('N');
}

bool TFscDevice::CharToParity(QChar C, TFscSerialParity& Value)
{
    switch (C.toUpper().unicode()) {
    case 'N':
        Value = pNone;
        return true;
    case 'O':
        Value = pOdd;
        return true;
    case 'E':
        Value = pEven;
        return true;
    case 'M':
        Value = pMark;
        return true;
    case 'S':
        Value = pSpace;
        return true;
    }
    return false;
}

// Pushes the stored settings to the open port. With no open port it returns quietly, so settings
// may be made beforehand and Ativar applies them after opening. The first setting refused throws,
// and the ones before it remain applied to the port.
void TFscDevice::ConfigurarSerial()
{
    if (!FSerial || !FSerial->isOpen())
        return;
    auto verifica = [this](bool ok, const char* oque) {
        if (!ok)
            throw EFscDeviceException(QStringLiteral("Erro ao configurar %1 na porta %2: %3")
                                          .arg(QString::fromUtf8(oque), FPorta, FSerial->errorString()));
    };
    verifica(FSerial->setBaudRate(FBaud), "a velocidade");
    verifica(FSerial->setDataBits(QSerialPort::DataBits(FData)), "os bits de dados");
    verifica(FSerial->setFlowControl(FHardFlow ? QSerialPort::HardwareControl
                     : FSoftFlow               ? QSerialPort::SoftwareControl
                                               : QSerialPort::NoFlowControl),
        "o controle de fluxo");
    verifica(FSerial->setStopBits(FStop == s2 ? QSerialPort::TwoStop
                     : FStop == s1eMeio       ? QSerialPort::OneAndHalfStop
                                              : QSerialPort::OneStop),
        "os bits de parada");
    // Indexed by the value of FParity, so the entries must keep the order of TFscSerialParity.
    static const QSerialPort::Parity paridades[] = { QSerialPort::NoParity, QSerialPort::OddParity,
        QSerialPort::EvenParity, QSerialPort::MarkParity, QSerialPort::SpaceParity };
    verifica(FSerial->setParity(paridades[FParity]), "a paridade");
    // With RTS/CTS the driver itself drives RTS; DTR is raised for DTR/DSR. Lines that the
    // port cannot drive (pseudo-terminals) are left as they are.
    if (FHandShake == hsDTR_DSR)
        FSerial->setDataTerminalReady(true);
    FSerial->clearError();
    Status(srConfig, DeviceToString(false));
}

// ---------------------------------------------------------------- parameter text

QString TFscDevice::DeviceToString(bool OnlyException) const
{
    // Each part begins with a space, and the final trim removes the first one. With OnlyException
    // the line settings at their defaults are left out, so 19200 baud with all else at its default
    // gives just "BAUD=19200". The pacing values appear only when above zero, in either mode.
    QString s;
    if (!OnlyException || FBaud != 9600)
        s += QStringLiteral(" BAUD=%1").arg(FBaud);
    if (!OnlyException || FData != 8)
        s += QStringLiteral(" DATA=%1").arg(FData);
    if (!OnlyException || FParity != pNone)
        s += QStringLiteral(" PARITY=") + ParityToChar(FParity);
    if (!OnlyException || FStop != s1)
        s += QStringLiteral(" STOP=")
            + (FStop == s2             ? QStringLiteral("2")
                    : FStop == s1eMeio ? QStringLiteral("1,5")
                                       : QStringLiteral("1"));
    if (!OnlyException || FHandShake != hsNenhum) {
        s += QStringLiteral(" HANDSHAKE=");
        if (FHandShake == hsXON_XOFF)
            s += QStringLiteral("XON/XOFF");
        else if (FHandShake == hsDTR_DSR)
            s += QStringLiteral("DTR/DSR");
        else if (FHandShake == hsRTS_CTS)
            s += QStringLiteral("RTS/CTS");
    }
    if (FHardFlow)
        s += QStringLiteral(" HARDFLOW");
    if (FSoftFlow)
        s += QStringLiteral(" SOFTFLOW");
    if (FMaxBandwidth > 0)
        s += QStringLiteral(" MAXBANDWIDTH=%1").arg(FMaxBandwidth);
    if (FSendBytesCount > 0)
        s += QStringLiteral(" SENDBYTESCOUNT=%1").arg(FSendBytesCount);
    if (FSendBytesInterval > 0)
        s += QStringLiteral(" SENDBYTESINTERVAL=%1").arg(FSendBytesInterval);
    return s.trimmed();
}

QString TFscDevice::LerParametro(const QString& Texto, const QString& Parametro) const
{
    // Finds the key anywhere in the text and returns the word after it, with or without an equals
    // sign. The caller must pass upper case, since the search is case-sensitive. For "BAUD=9600
    // DATA=8", the key DATA gives "8"; a missing key gives an empty string.
    const int p = Texto.indexOf(Parametro);
    if (p < 0)
        return QString();
    QString valor = Texto.mid(p + Parametro.size(), 200).trimmed();
    if (valor.startsWith(QLatin1Char('=')))
        valor = valor.mid(1).trimmed();
    const int fim = valor.indexOf(QLatin1Char(' '));
    return fim < 0 ? valor : valor.left(fim);
}

// Starts from the defaults, so a line setting absent from the text returns to its default, not to
// its earlier value. The bandwidth and pacing values are not part of that reset and keep their
// current values when absent. A setter that throws stops the rest, leaving the earlier ones in
// effect.
void TFscDevice::SetParamsString(const QString& Value)
{
    SetDefaultValues();
    const QString texto = Value.toUpper().trimmed();
    // Text that is missing or not a whole number keeps the current value.
    auto numero = [&](const QString& chave, int atual) {
        bool ok = false;
        int n = LerParametro(texto, chave).toInt(&ok);
        return ok ? n : atual;
    };

    SetBaud(numero(QStringLiteral("BAUD"), FBaud));
    const QString paridade = LerParametro(texto, QStringLiteral("PARITY"));
    TFscSerialParity p;
    // Only the first letter counts, so "EVEN" and "E" both select pEven.
    if (!paridade.isEmpty() && CharToParity(paridade.at(0), p))
        SetParity(p);
    SetData(numero(QStringLiteral("DATA"), FData));
    const QString stop = LerParametro(texto, QStringLiteral("STOP"));
    if (stop == QLatin1String("1"))
        SetStop(s1);
    else if (stop == QLatin1String("1,5"))
        SetStop(s1eMeio);
    else if (stop == QLatin1String("2"))
        SetStop(s2);
    // The flow flags come before HANDSHAKE, so an explicit handshake has the last word. Without
    // one, SOFTFLOW wins over HARDFLOW when both appear, because it is applied later.
    SetHardFlow(texto.contains(QLatin1String("HARDFLOW")));
    SetSoftFlow(texto.contains(QLatin1String("SOFTFLOW")));
    const QString hs = LerParametro(texto, QStringLiteral("HANDSHAKE"));
    if (hs == QLatin1String("XON/XOFF"))
        SetHandShake(hsXON_XOFF);
    else if (hs == QLatin1String("DTR/DSR"))
        SetHandShake(hsDTR_DSR);
    else if (hs == QLatin1String("RTS/CTS"))
        SetHandShake(hsRTS_CTS);
    SetMaxBandwidth(numero(QStringLiteral("MAXBANDWIDTH"), FMaxBandwidth));
    SetSendBytesCount(numero(QStringLiteral("SENDBYTESCOUNT"), FSendBytesCount));
    SetSendBytesInterval(numero(QStringLiteral("SENDBYTESINTERVAL"), FSendBytesInterval));
}

// ---------------------------------------------------------------- open and close

void TFscDevice::FechaSerial()
{
    if (!FSerial)
        return;
    if (FSerial->isOpen())
        FSerial->close();
    FSerial.reset();
    Status(srClose, FPorta);
}

void TFscDevice::FechaTCP()
{
    if (!FSocket)
        return;
    // abort drops unsent bytes without waiting. EnviaStringStream returns normally only when
    // bytesToWrite is 0, so a completed send leaves none in the socket's buffer.
    FSocket->abort();
    FSocket.reset();
}

// Null for the types that keep no stream, and for serial or TCP while closed; callers must test it
// before use.
QIODevice* TFscDevice::Stream() const
{
    if (FDeviceType == dtSerial)
        return FSerial.get();
    if (FDeviceType == dtTCP)
        return FSocket.get();
    return nullptr;
}

// Opens the target or checks that it can be used, according to the type. FAtivo is set only at the
// very end, so an exception on the way leaves the device inactive and Ativar can be called again.
// A second call on an active device does nothing.
void TFscDevice::Ativar()
{
    if (FAtivo)
        return;
    if (FPorta.isEmpty())
        throw EFscDeviceException(kMsgPortaNaoDefinida);

    switch (FDeviceType) {
    case dtSerial: {
        FechaSerial();
        try {
            FSerial = std::make_unique<QSerialPort>();
            FSerial->setPortName(NomePortaSerial());
            if (!FSerial->open(QIODevice::ReadWrite))
                throw EFscDeviceException(FSerial->errorString());
            Status(srConnect, FPorta);
            // Needs the port already open, since ConfigurarSerial skips a closed one. Limpar then
            // discards input that arrived before this session, so the first read does not return
            // it.
            ConfigurarSerial();
            Limpar();
        } catch (const Exception&) {
            FechaSerial();
            throw;
        }
        break;
    }
    case dtTCP: {
        FechaTCP();
        FSocket = std::make_unique<QTcpSocket>();
        FSocket->connectToHost(FTCPIP, quint16(FTCPPorta.toUInt()));
        // Seconds become milliseconds: 3 gives 3000. Zero or less gives -1, which waitForConnected
        // takes as no limit and the polling loop skips in its elapsed-time test.
        const int limite = FTimeOut > 0 ? FTimeOut * 1000 : -1;
        if (FProcessMessages && QCoreApplication::instance()) {
            // The connection proceeds through the event loop, so the windows stay painted.
            QElapsedTimer relogio;
            relogio.start();
            forever
            {
                ::ProcessMessages();
                const auto estado = FSocket->state();
                if (estado != QAbstractSocket::HostLookupState && estado != QAbstractSocket::ConnectingState)
                    break;
                if (limite >= 0 && relogio.elapsed() >= limite)
                    break;
                Sleep(5);
            }
        } else {
            FSocket->waitForConnected(limite);
        }
        if (FSocket->state() != QAbstractSocket::ConnectedState) {
            // A socket still looking up or connecting ran out of time. So did one whose error is a
            // time-out or was never set, UnknownSocketError being the initial value. Other errors,
            // such as a refused connection, keep the socket's own text.
            const bool esgotado = FSocket->state() != QAbstractSocket::UnconnectedState
                || FSocket->error() == QAbstractSocket::SocketTimeoutError
                || FSocket->error() == QAbstractSocket::UnknownSocketError;
            const QString erro
                = esgotado ? QStringLiteral("Tempo de conexão esgotado: %1").arg(FPorta) : FSocket->errorString();
            // The message is built first, because this frees the socket it comes from.
            FechaTCP();
            throw EFscDeviceException(erro);
        }
        FSocket->readAll();
        break;
    }
    case dtRawPrinter:
        // Called only for its exception when no printer fits; EnviaStringRaw looks the name up
        // again for each job.
        IndiceImpressoraRaw();
        break;
    case dtFile:
    case dtParallel: {
        const QString nome = NomeArquivoPorta();
        // Activation starts a dtFile afresh by removing the old file, and later sends append to
        // the new one. A parallel device is never removed.
        if (FDeviceType == dtFile && QFile::exists(nome) && !QFile::remove(nome))
            throw EInOutError(ErroSistema(nome, EACCES));
        // Opened and closed at once, which proves that the path can be written and, for dtFile,
        // creates it. EnviaStringArquivo opens it again for each send.
        const int fd = AbreArquivo(nome, FDeviceType == dtFile ? (O_WRONLY | O_CREAT | O_APPEND) : O_WRONLY);
        ::close(fd);
        break;
    }
    case dtHook:
        break;
    }
    FAtivo = true;
}

void TFscDevice::Desativar()
{
    if (!FAtivo)
        return;
    if (FDeviceType == dtSerial && FSerial) {
        // Gives the equipment up to six waits of one second each to raise its handshake line
        // before the port closes. Without a hardware handshake the first call answers true and
        // nothing is waited for.
        for (int i = 0; i < 6 && !EmLinha(1); ++i) { }
        FechaSerial();
    } else if (FDeviceType == dtTCP) {
        FechaTCP();
    }
    FAtivo = false;
}

// Resolves the port to an installed printer. An exact name wins, then the queue part of a shared
// printer; "*" takes the default printer, or the first one installed when there is no default.
// Finding nothing throws, so the result can be passed on without a test.
QString TFscDevice::IndiceImpressoraRaw() const
{
    const QString nome = NomeImpressoraRaw();
    const QStringList impressoras = RawPrinterNames();
    if (nome != QLatin1String("*")) {
        if (impressoras.contains(nome))
            return nome;
        for (const QString& imp : impressoras) {
            if (!imp.startsWith(QLatin1String("\\\\")))
                continue;
            // Skips the two leading backslashes to find the one after the server: in \\srv\CUPOM
            // it is at index 5, and the rest, "CUPOM", is compared with the name regardless of
            // case.
            const int p = imp.indexOf(QLatin1Char('\\'), 2);
            if (p > 0 && imp.mid(p + 1).compare(nome, Qt::CaseInsensitive) == 0)
                return imp;
        }
        throw EFscDeviceException(QStringLiteral("Impressora não encontrada [%1]").arg(nome));
    }
    const QString padrao = RawDefaultPrinter();
    if (!padrao.isEmpty())
        return padrao;
    if (impressoras.isEmpty())
        throw EFscDeviceException(QStringLiteral("Erro Nenhuma impressora Padrão foi detectada"));
    return impressoras.first();
}

// ---------------------------------------------------------------- sending

void TFscDevice::EnviaString(const QByteArray& AString)
{
    switch (FDeviceType) {
    case dtSerial:
        EnviaStringSerial(AString);
        break;
    case dtTCP:
        EnviaStringTCP(AString);
        break;
    case dtRawPrinter:
        EnviaStringRaw(AString);
        break;
    case dtFile:
    case dtParallel:
        EnviaStringArquivo(AString);
        break;
    case dtHook:
        EnviaStringHook(AString);
        break;
    }
}

void TFscDevice::EnviaByte(quint8 AByte)
{
    EnviaString(QByteArray(1, char(AByte)));
}

// Writes in parts and waits until each has left the device's buffer before the next, so pacing
// acts on bytes really handed over. Serial and TCP share it; the FSocket tests matter only when
// Dev is the socket.
void TFscDevice::EnviaStringStream(QIODevice* Dev, const QByteArray& AString)
{
    if (!Dev || !Dev->isOpen())
        throw EFscDeviceException(QStringLiteral("Erro ao enviar dados para a porta: %1").arg(FPorta));
    // No part size means one part for the whole string. An empty string makes the step 0, but then
    // the loop never starts.
    const qsizetype passo = FSendBytesCount > 0 ? FSendBytesCount : AString.size();
    // A stalled line gives up after the port's time-out, spread over ten attempts.
    const int espera = qMax(100, qMax(1, FTimeOut) * 1000 / 10);
    QElapsedTimer banda;
    banda.start();
    qint64 enviados = 0;
    for (qsizetype pos = 0; pos < AString.size(); pos += passo) {
        const QByteArray parte = AString.mid(pos, passo);
        if (Dev->write(parte) != parte.size())
            throw EFscDeviceException(Dev->errorString());
        int falhas = 0;
        while (Dev->bytesToWrite() > 0) {
            const qint64 antes = Dev->bytesToWrite();
            // With a time-out of 3 seconds one attempt lasts 300 ms, so ten give the full 3
            // seconds; the floor is 100 ms. Inside an attempt the waits are at most 20 ms, so
            // messages are still processed when FProcessMessages is set.
            QDeadlineTimer prazo(espera);
            while (Dev->bytesToWrite() > 0 && !prazo.hasExpired()) {
                if (FProcessMessages)
                    ::ProcessMessages();
                Dev->waitForBytesWritten(int(qMin<qint64>(prazo.remainingTime(), 20)));
                if (FSocket && Dev == FSocket.get() && FSocket->state() != QAbstractSocket::ConnectedState)
                    throw EFscDeviceException(FSocket->errorString());
            }
            // Some progress starts the count again, so only ten attempts in a row without a byte
            // leaving end the send. A slow line may therefore take much longer than the time-out.
            if (Dev->bytesToWrite() < antes) {
                falhas = 0;
                continue;
            }
            if (++falhas >= 10) {
                // Closing the stream also makes the next send fail at the open check above.
                Dev->close();
                throw EFscDeviceException(QStringLiteral("Erro ao enviar dados para a porta: %1").arg(FPorta));
            }
        }
        Status(srWriteCount, QString::number(parte.size()));
        enviados += parte.size();
        if (FMaxBandwidth > 0) {
            // The milliseconds that the bytes sent so far should have taken at FMaxBandwidth bytes
            // per second. With a limit of 1000, 500 bytes are due at 500 ms; if 120 ms have
            // passed, the pause is 380 ms. The pause follows a part, so without FSendBytesCount it
            // comes after the whole string.
            const qint64 devido = enviados * 1000 / FMaxBandwidth;
            if (devido > banda.elapsed())
                Espera(int(devido - banda.elapsed()));
        }
        if (FSendBytesInterval > 0)
            Espera(FSendBytesInterval);
    }
}

void TFscDevice::EnviaStringSerial(const QByteArray& AString)
{
    EnviaStringStream(FSerial.get(), AString);
}

void TFscDevice::EnviaStringTCP(const QByteArray& AString)
{
    EnviaStringStream(FSocket.get(), AString);
}

// Each call is a complete print job, so data that belongs on one job must arrive in one string.
// FSendBytesCount and the other pacing settings have no effect here.
void TFscDevice::EnviaStringRaw(const QByteArray& AString)
{
    const QString impressora = IndiceImpressoraRaw();
    QString erro;
    switch (RawPrintJob(impressora, QStringLiteral("FscDevice"), AString, erro)) {
    case TRawJobResult::Ok:
        return;
    case TRawJobResult::NotCreated:
        throw EFscDeviceException(QStringLiteral("Impressora não encontrada [%1]").arg(impressora));
    case TRawJobResult::NotDelivered:
        throw EFscDeviceException(QStringLiteral("Erro ao enviar dados para a porta: %1").arg(FPorta) + '\n' + erro);
    }
}

// Opens, writes and closes in every call, so nothing stays open between sends. The bytes go after
// those already there; a dtFile that has disappeared since activation is created again, while a
// missing device path throws.
void TFscDevice::EnviaStringArquivo(const QByteArray& AString)
{
    const QString nome = NomeArquivoPorta();
    int flags = O_WRONLY;
    if (FDeviceType == dtFile)
        flags |= QFile::exists(nome) ? O_APPEND : (O_CREAT | O_TRUNC);
    else
        flags |= O_APPEND; // a device path is never truncated, even when it is a plain file
    const int fd = AbreArquivo(nome, flags);
    const qsizetype passo = FSendBytesCount > 0 ? FSendBytesCount : qMax<qsizetype>(1, AString.size());
    for (qsizetype pos = 0; pos < AString.size(); pos += passo) {
        // With a part size of 4, ten bytes go as 4, 4 and 2; qMin keeps the last part inside the
        // string.
        EscreveTudo(fd, nome, AString.constData() + pos, qMin(passo, AString.size() - pos));
        if (FSendBytesInterval > 0)
            Espera(FSendBytesInterval);
    }
    // Some file systems report a failed write only at close. EINTR is let pass and close is not
    // repeated, since Linux has released the descriptor by then.
    if (::close(fd) != 0 && errno != EINTR)
        throw EInOutError(ErroSistema(nome, errno));
}

// Without a callback the bytes are dropped and no error is raised.
void TFscDevice::EnviaStringHook(const QByteArray& AString)
{
    if (HookEnviaString)
        HookEnviaString(AString);
}

// ---------------------------------------------------------------- receiving

bool TFscDevice::EsperaDados(QIODevice* Dev, int ms)
{
    if (FProcessMessages)
        ::ProcessMessages();
    // Bytes already buffered count only when there is no time to wait. LeStringStream asks with
    // time left after finding them insufficient, so then only new data may end the wait.
    if (Dev->bytesAvailable() > 0 && ms <= 0)
        return true;
    return Dev->waitForReadyRead(qMax(0, ms));
}

// Three ways to end a read, in this order of precedence: a fixed count, a terminator, or whatever
// arrives first. The buffer is examined before the deadline, so data already there is returned
// even with no time left. A time-out throws and leaves an incomplete message in the buffer for a
// later call.
QByteArray TFscDevice::LeStringStream(QIODevice* Dev, int TimeOutMs, int NumBytes, const QByteArray& Terminador)
{
    if (!Dev || !Dev->isOpen())
        throw EFscDeviceException(QStringLiteral("Não está Ativo"));
    QDeadlineTimer prazo(TimeOutMs);
    forever
    {
        const qint64 disponivel = Dev->bytesAvailable();
        if (NumBytes > 0) {
            if (disponivel >= NumBytes)
                break;
        } else if (!Terminador.isEmpty()) {
            // peek leaves the bytes in place until the terminator has arrived whole. With CR LF as
            // terminator, "OK", CR LF, "X" returns "OK", discards the CR LF and keeps "X" for the
            // next read.
            const qsizetype p = Dev->peek(disponivel).indexOf(Terminador);
            if (p >= 0) {
                QByteArray r = Dev->read(p);
                Dev->read(Terminador.size());
                Status(srReadCount, QString::number(r.size()));
                return r;
            }
        } else if (disponivel > 0) {
            break;
        }
        if (prazo.hasExpired())
            throw EFscDeviceException(QStringLiteral("Tempo de espera esgotado na porta: %1").arg(FPorta));
        if (!EsperaDados(Dev, int(qMin<qint64>(prazo.remainingTime(), 20)))) {
            // A dropped connection ends the wait early only when the buffer is empty; bytes
            // received before the drop can still complete the read.
            if (FSocket && Dev == FSocket.get() && FSocket->state() != QAbstractSocket::ConnectedState
                && FSocket->bytesAvailable() == 0)
                throw EFscDeviceException(FSocket->errorString());
        }
    }
    QByteArray r = NumBytes > 0 ? Dev->read(NumBytes) : Dev->readAll();
    Status(srReadCount, QString::number(r.size()));
    return r;
}

QByteArray TFscDevice::LeString(int ATimeOut, int NumBytes, const QByteArray& Terminador)
{
    // ATimeOut is in milliseconds but FTimeOut in seconds: 0 with an FTimeOut of 3 waits 3000 ms.
    const int limite = ATimeOut == 0 ? FTimeOut * 1000 : ATimeOut;
    switch (FDeviceType) {
    case dtSerial:
    case dtTCP:
        return LeStringStream(Stream(), limite, NumBytes, Terminador);
    case dtHook: {
        QByteArray r;
        if (!HookLeString)
            return r;
        QElapsedTimer relogio;
        relogio.start();
        // The callback is asked at least once, then until NumBytes have been gathered or time is
        // up. Here a time-out returns what has arrived instead of throwing, and Terminador plays
        // no part. With NumBytes 0 the loop collects for the whole period.
        do {
            QByteArray parte;
            HookLeString(qMax(1, NumBytes), limite, parte);
            r += parte;
            if (NumBytes > 0 && r.size() >= NumBytes)
                break;
            if (parte.isEmpty())
                Espera(10);
        } while (relogio.elapsed() < limite);
        return r;
    }
    // Print queues, files and parallel devices are only written to, so a read gives nothing at
    // once.
    default:
        return QByteArray();
    }
}

// Zero stands both for nothing received and for a received zero byte. On serial and TCP a time-out
// throws instead.
quint8 TFscDevice::LeByte(int ATimeOut)
{
    switch (FDeviceType) {
    case dtSerial:
    case dtTCP:
    case dtHook: {
        const QByteArray r = LeString(ATimeOut, 1);
        return r.isEmpty() ? 0 : quint8(r.at(0));
    }
    default:
        return 0;
    }
}

void TFscDevice::Limpar()
{
    QIODevice* dev = Stream();
    if (!dev || !dev->isOpen())
        return;
    if (FSerial && dev == FSerial.get())
        FSerial->clear(QSerialPort::Input);
    // A wait of 0 fetches what the system already holds without blocking. The break stops the loop
    // if the device reports data but a read returns none.
    while (dev->waitForReadyRead(0) || dev->bytesAvailable() > 0) {
        if (dev->readAll().isEmpty())
            break;
    }
    Status(srPurge, FPorta);
}

int TFscDevice::BytesParaLer()
{
    QIODevice* dev = Stream();
    if (!dev || !dev->isOpen())
        return 0;
    // Lets Qt take pending bytes from the system first; otherwise the count would cover only what
    // is already in its buffer.
    dev->waitForReadyRead(0);
    return int(dev->bytesAvailable());
}

// Tells whether the equipment signals that it is ready, polling every 10 ms for lTimeOut seconds,
// at least one. Only RTS/CTS and DTR/DSR have a line to look at; an open port with another
// handshake answers true at the first pass, and so do the other device types.
bool TFscDevice::EmLinha(int lTimeOut)
{
    if (FDeviceType != dtSerial)
        return true;
    if (!FSerial || !FSerial->isOpen())
        return false;
    QDeadlineTimer prazo(qMax(1, lTimeOut) * 1000);
    forever
    {
        bool emLinha = true;
        if (FHandShake == hsRTS_CTS)
            emLinha = FSerial->pinoutSignals() & QSerialPort::ClearToSendSignal;
        else if (FHandShake == hsDTR_DSR)
            emLinha = FSerial->pinoutSignals() & QSerialPort::DataSetReadySignal;
        if (emLinha)
            return true;
        if (prazo.hasExpired())
            return false;
        if (FProcessMessages)
            ::ProcessMessages();
        Sleep(10);
    }
}

// UltimaPorta limits only the built-in ports: 4 keeps ttyS0 to ttyS3, that is COM1 to COM4, while
// names such as /dev/ttyUSB0 are listed whatever the limit. An exception while listing is
// swallowed, and the ports gathered so far remain.
void TFscDevice::AcharPortasSeriais(QStringList& AStringList, int UltimaPorta)
{
    AStringList.clear();
    static const QRegularExpression uart(QStringLiteral("^/dev/ttyS(\\d+)$"));
    try {
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            const QString nome = info.systemLocation();
            const QRegularExpressionMatch m = uart.match(nome);
            // The built-in UARTs are the COM ports; COMn is /dev/ttyS(n-1).
            if (m.hasMatch() && m.captured(1).toInt() >= UltimaPorta)
                continue;
            AStringList << nome;
        }
    } catch (...) {
    }
    // Natural order: ttyS2 before ttyS10.
    static const QRegularExpression numero(QStringLiteral("^(.*?)(\\d*)$"));
    // Splits each name into text and trailing digits: /dev/ttyS10 becomes "/dev/ttyS" and 10.
    // Equal texts are ordered by number, and a name without digits counts as 0.
    std::sort(AStringList.begin(), AStringList.end(), [](const QString& a, const QString& b) {
        const QRegularExpressionMatch ma = numero.match(a), mb = numero.match(b);
        if (ma.captured(1) != mb.captured(1))
            return ma.captured(1) < mb.captured(1);
        return ma.captured(2).toInt() < mb.captured(2).toInt();
    });
}

// ---------------------------------------------------------------- positioned text

void TFscDevice::Eject()
{
    // Sends a form feed and counts lines from 0 again. The column is kept, so ImprimePos still
    // sends a carriage return when the next text starts further left.
    EnviaByte(0x0C);
    FPosLinha = 0;
}

void TFscDevice::ImprimePos(int Linha, int Coluna, const QByteArray& AString)
{
    if (AString.isEmpty() || Linha < 0 || Coluna < 0)
        return;
    QByteArray cmd;
    // Paper cannot go back, so a smaller line number means the next page.
    if (Linha < FPosLinha)
        Eject();
    if (Linha > FPosLinha) {
        cmd += QByteArray(Linha - FPosLinha, '\x0A');
        FPosLinha = Linha;
    }
    // A line feed is taken to move down only, so the column still holds and needs its own carriage
    // return.
    if (Coluna < FPosColuna) {
        cmd += '\x0D';
        FPosColuna = 0;
    }
    if (Coluna > FPosColuna) {
        cmd += QByteArray(Coluna - FPosColuna, ' ');
        FPosColuna = Coluna;
    }
    EnviaString(cmd + AString);
    // Counts one column per byte, so the text should hold no line breaks or control codes, which
    // would put the tracked position out of step with the paper.
    FPosColuna += int(AString.size());
}
