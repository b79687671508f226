#pragma once
// One byte-stream port for the receipt printer and its kin: serial line, TCP printer server,
// print queue of the system, plain file or parallel device, or a pair of application hooks.

#include "platform/comp/Component.h"
#include "platform/sys/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QIODevice;
class QSerialPort;
class QTcpSocket;

enum TFscDeviceType { dtFile, dtSerial, dtParallel, dtTCP, dtRawPrinter, dtHook };
enum TFscSerialParity { pNone, pOdd, pEven, pMark, pSpace };
enum TFscSerialStop { s1, s1eMeio, s2 };
enum TFscHandShake { hsNenhum, hsXON_XOFF, hsRTS_CTS, hsDTR_DSR };

// What the serial line reports to OnStatus.
enum TFscSerialStatusReason { srConnect, srConfig, srPurge, srClose, srWriteCount, srReadCount };
using TFscSerialStatus = std::function<void(TFscSerialStatusReason Reason, const QString& Value)>;
using TFscDeviceHookEnviaString = std::function<void(const QByteArray& ACmd)>;
using TFscDeviceHookLeString = std::function<void(int NumBytes, int ATimeOut, QByteArray& Retorno)>;

// Errors of the device layer (port, print queue, serial line, socket, file).
class EFscDeviceException : public Exception {
public:
    using Exception::Exception;
};

class TFscDevice : public TComponent {
    Q_OBJECT
public:
    explicit TFscDevice(TComponent* AOwner = nullptr);
    ~TFscDevice() override;

    bool Ativo() const { return FAtivo; }
    void SetAtivo(bool Value);
    void Ativar();
    void Desativar();

    QString Porta() const { return FPorta; }
    void SetPorta(const QString& Value);
    TFscDeviceType DeviceType() const { return FDeviceType; }
    void SetDeviceType(TFscDeviceType Value);
    int TimeOut() const { return FTimeOut; }
    void SetTimeOut(int Value);

    QString ParamsString() const { return DeviceToString(true); }
    void SetParamsString(const QString& Value);
    int Baud() const { return FBaud; }
    void SetBaud(int Value);
    int Data() const { return FData; }
    void SetData(int Value);
    TFscSerialParity Parity() const { return FParity; }
    void SetParity(TFscSerialParity Value);
    TFscSerialStop Stop() const { return FStop; }
    void SetStop(TFscSerialStop Value);
    int MaxBandwidth() const { return FMaxBandwidth; }
    void SetMaxBandwidth(int Value) { FMaxBandwidth = qMax(0, Value); }
    int SendBytesCount() const { return FSendBytesCount; }
    void SetSendBytesCount(int Value) { FSendBytesCount = qMax(0, Value); }
    int SendBytesInterval() const { return FSendBytesInterval; }
    void SetSendBytesInterval(int Value) { FSendBytesInterval = qMax(0, Value); }
    TFscHandShake HandShake() const { return FHandShake; }
    void SetHandShake(TFscHandShake Value);
    bool SoftFlow() const { return FSoftFlow; }
    void SetSoftFlow(bool Value);
    bool HardFlow() const { return FHardFlow; }
    void SetHardFlow(bool Value);
    bool ProcessMessages() const { return FProcessMessages; }
    void SetProcessMessages(bool Value) { FProcessMessages = Value; }

    TFscSerialStatus OnStatus;
    TFscDeviceHookEnviaString HookEnviaString;
    TFscDeviceHookLeString HookLeString;

    // The parity letter (N, O, E, M, S) and its inverse.
    static QChar ParityToChar(TFscSerialParity Value);
    static bool CharToParity(QChar C, TFscSerialParity& Value);

    void SetDefaultValues();
    void Assign(const TFscDevice& Source);

    void EnviaString(const QByteArray& AString);
    void EnviaByte(quint8 AByte);
    QByteArray LeString(int ATimeOut = 0, int NumBytes = 0, const QByteArray& Terminador = QByteArray());
    quint8 LeByte(int ATimeOut = 0);
    void Limpar();
    int BytesParaLer();
    bool EmLinha(int lTimeOut = 1);

    TFscDeviceType DeduzirTipoPorta(const QString& APorta) const;
    bool IsSerialPort() const { return FDeviceType == dtSerial; }
    bool IsParallelPort() const { return FDeviceType == dtParallel; }
    bool IsTCPPort() const { return FDeviceType == dtTCP; }
    bool IsRawPort() const { return FDeviceType == dtRawPrinter; }
    bool IsTXTFilePort() const { return FDeviceType == dtFile; }
    bool IsDLLPort() const { return FDeviceType == dtHook; }

    // Lists the serial devices present on this machine (their /dev paths).
    static void AcharPortasSeriais(QStringList& AStringList, int UltimaPorta = 64);

    QString DeviceToString(bool OnlyException) const;

    void ImprimePos(int Linha, int Coluna, const QByteArray& AString);
    void Eject();

    // Where the port text leads on this machine: the serial device, the file or device path,
    // the TCP host and port, the print queue.
    QString NomePortaSerial() const;
    QString NomeArquivoPorta() const;
    QString TCPIP() const { return FTCPIP; }
    QString TCPPorta() const { return FTCPPorta; }
    QString NomeImpressoraRaw() const;

    // The open serial line (tests inspect the settings through it); null when closed.
    QSerialPort* Serial() const { return FSerial.get(); }

private:
    void ConfigurarSerial();
    void RestaurarSerial();
    // Applies a new serial setting; a line that refuses it keeps the old one.
    template <typename T> void Reconfigurar(T& Campo, T Valor)
    {
        const T antes = Campo;
        Campo = Valor;
        try {
            ConfigurarSerial();
        } catch (const Exception&) {
            Campo = antes;
            RestaurarSerial();
            throw;
        }
    }
    QString IndiceImpressoraRaw() const;
    void EnviaStringSerial(const QByteArray& AString);
    void EnviaStringTCP(const QByteArray& AString);
    void EnviaStringRaw(const QByteArray& AString);
    void EnviaStringArquivo(const QByteArray& AString);
    void EnviaStringHook(const QByteArray& AString);
    void EnviaStringStream(QIODevice* Dev, const QByteArray& AString);
    QByteArray LeStringStream(QIODevice* Dev, int TimeOutMs, int NumBytes, const QByteArray& Terminador);
    bool EsperaDados(QIODevice* Dev, int ms);
    void Espera(int ms) const;
    void FechaSerial();
    void FechaTCP();
    void Status(TFscSerialStatusReason Reason, const QString& Value) const;
    QIODevice* Stream() const;
    QString LerParametro(const QString& Texto, const QString& Parametro) const;

    bool FAtivo = false;
    QString FPorta;
    TFscDeviceType FDeviceType = dtFile;
    int FTimeOut = 3;
    int FBaud = 9600;
    int FData = 8;
    TFscSerialParity FParity = pNone;
    TFscSerialStop FStop = s1;
    int FMaxBandwidth = 0;
    int FSendBytesCount = 0;
    int FSendBytesInterval = 0;
    TFscHandShake FHandShake = hsNenhum;
    bool FSoftFlow = false;
    bool FHardFlow = false;
    bool FProcessMessages = true;
    QString FTCPIP;
    QString FTCPPorta;
    int FPosLinha = 0;
    int FPosColuna = 0;
    std::unique_ptr<QSerialPort> FSerial;
    std::unique_ptr<QTcpSocket> FSocket;
};
