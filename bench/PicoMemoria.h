#pragma once
// The process's resident memory from /proc/self/status, to tell the peak of the program measured
// from the peak of the checks that read its files afterwards: the kernel lets a process set its
// peak back to what is resident now.

#include <QByteArray>
#include <QFile>
#include <cstdio>

namespace pico_memoria {

// A line of /proc/self/status ("VmRSS", "VmHWM") in MB; -1 when unreadable.
inline double StatusMB(const char* campo)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefixo = QByteArray(campo) + ':';
    for (const QByteArray& linha : f.readAll().split('\n'))
        if (linha.startsWith(prefixo))
            return linha.mid(prefixo.size()).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

// Sets the peak back to the resident memory; false where the kernel does not allow it.
inline bool ZeraPico()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Runs the checks and reports both peaks on stderr: the programs' (everything before the checks)
// and the checks' own above what was resident when they began.
template <typename F> auto MedeVerificacao(F verificacoes)
{
    const double picoProgramas = StatusMB("VmHWM");
    const double residente = StatusMB("VmRSS");
    const bool zerado = ZeraPico();
    auto resultado = verificacoes();
    if (zerado)
        std::fprintf(stderr,
            "pico de memória: %.0f MB ao medir; %.0f MB ao verificar os arquivos (%.0f MB além dos %.0f MB "
            "residentes)\n",
            picoProgramas, StatusMB("VmHWM"), StatusMB("VmHWM") - residente, residente);
    else
        std::fprintf(stderr, "pico de memória: %.0f MB ao medir (o da verificação não se separa aqui)\n", picoProgramas);
    return resultado;
}

} // namespace pico_memoria
