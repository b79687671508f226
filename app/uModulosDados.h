#pragma once
// The process-wide data modules, created at start-up in their fixed order (the connection first,
// the auxiliary query module, the main data module, the people and product modules, the SPED and
// fuel-station modules, and last the fiscal component container) and freed at exit in the reverse
// order. The globals DmConexao, DmAuxiliar, DmPelgrum, DmClientes, DmProdutos, DmSPED, DmPosto and
// DmFsc point at them while they live.

#include <QString>
#include <functional>
#include <memory>

class TDmAuxiliar;
class TDmClientes;
class TDmConexao;
class TDmFsc;
class TDmPelgrum;
class TDmPosto;
class TDmProdutos;
class TDmSPED;

// Creates the fiscal container's components, gives them their fixed settings and wires their
// events to the container's handlers; the components are owned by the container.
void CriaComponentesFsc(TDmFsc& Fsc);
// A container with its components, as the start-up makes it.
std::unique_ptr<TDmFsc> CriaDmFsc();

// The main data module as the start-up makes it: the constructor's datasets, then each
// subsystem's datasets and the handlers of core's datasets defined above core, then the creation
// steps.
std::unique_ptr<TDmPelgrum> CriaDmPelgrum();

class TModulosDados {
public:
    // Creates the modules. When the connection fails (the connection module has shown "Erro: "
    // with the reason and asked the program to end) no later module is created: they all work on
    // that connection. When a later module cannot be created, its error passes on after the
    // modules already created are freed in the reverse order and the globals are cleared.
    TModulosDados();
    // Frees the modules in the reverse order of their creation and clears the globals.
    ~TModulosDados();
    TModulosDados(const TModulosDados&) = delete;
    TModulosDados& operator=(const TModulosDados&) = delete;

    // True when the main database is connected.
    bool Conectado() const;

    // Told of each module right after it is created (Criado true) and right before it is freed,
    // with the module's name; tests follow the order through it.
    static std::function<void(const QString& Modulo, bool Criado)> OnModulo;

private:
    void Libera();

    std::unique_ptr<TDmConexao> FConexao;
    std::unique_ptr<TDmAuxiliar> FAuxiliar;
    std::unique_ptr<TDmPelgrum> FPelgrum;
    std::unique_ptr<TDmClientes> FClientes;
    std::unique_ptr<TDmProdutos> FProdutos;
    std::unique_ptr<TDmSPED> FSPED;
    std::unique_ptr<TDmPosto> FPosto;
    std::unique_ptr<TDmFsc> FFsc;
};
