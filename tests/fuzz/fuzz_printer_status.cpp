// A receipt printer's answers to the status queries, decoded by the family the first byte picks.
// The rest of the input is the printer's side: each query is answered with the next record (a
// length byte, then that many bytes, up to 15); when the records run out the printer hangs up.
// The printer listens on 127.0.0.1, since the decoders only ask a serial or network printer.
#include "FuzzSupport.h"
#include "printing/FscPosPrinter.h"

#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class TImpressoraRoteirizada {
public:
    TImpressoraRoteirizada()
    {
        FEscuta = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (FEscuta < 0 || ::bind(FEscuta, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(FEscuta, 4) != 0
            || ::getsockname(FEscuta, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            std::abort();
        FPorta = ntohs(a.sin_port);
        std::thread([this] { Atender(); }).detach();
    }
    quint16 Porta() const { return FPorta; }
    void Roteiro(std::vector<QByteArray> respostas)
    {
        std::lock_guard<std::mutex> l(FMutex);
        FRespostas = std::move(respostas);
        FProxima = 0;
    }

private:
    void Atender()
    {
        for (;;) {
            const int c = ::accept(FEscuta, nullptr, nullptr);
            if (c < 0)
                continue;
            char buf[256];
            while (::recv(c, buf, sizeof buf, 0) > 0) {
                QByteArray r;
                {
                    std::lock_guard<std::mutex> l(FMutex);
                    if (FProxima >= FRespostas.size())
                        break;
                    r = FRespostas[FProxima++];
                }
                if (!r.isEmpty() && ::send(c, r.constData(), size_t(r.size()), MSG_NOSIGNAL) < 0)
                    break;
            }
            ::close(c);
        }
    }

    int FEscuta = -1;
    quint16 FPorta = 0;
    std::mutex FMutex;
    std::vector<QByteArray> FRespostas;
    size_t FProxima = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TImpressoraRoteirizada impressora;
    if (size == 0)
        return 0;
    static const TFscPosPrinterModelo familias[]
        = { ppEscPosEpson, ppEscBematech, ppEscDaruma, ppEscElgin, ppEscDiebold };
    const TFscPosPrinterModelo modelo = familias[data[0] % 5];
    const bool invertido = data[0] & 0x80;
    std::vector<QByteArray> respostas;
    for (size_t i = 1; i < size;) {
        const size_t n = data[i++] & 0x0F;
        respostas.push_back(FuzzBytes(data + i, std::min(n, size - i)));
        i += n;
    }
    impressora.Roteiro(std::move(respostas));
    RefusalIsFine([&] {
        TFscPosPrinter p;
        p.SetModelo(modelo);
        p.SetPorta(QStringLiteral("TCP:127.0.0.1:%1").arg(impressora.Porta()));
        p.ConfigGaveta().SinalInvertido = invertido;
        p.LerStatusImpressora();
    });
    return 0;
}
