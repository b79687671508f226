#pragma once
// The process-wide data modules, created at start-up in their fixed order (the connection first,
// then the auxiliary query module and the main data module, which opens its datasets on that connection, then the
// people and product modules) and freed at exit in the reverse order. The globals DmConexao, DmPelgrum, ... point at
// them while they live.

#include <memory>

class TDmAuxiliar;
class TDmClientes;
class TDmConexao;
class TDmPelgrum;
class TDmProdutos;

class TModulosDados {
public:
    // Creates the modules. When the connection fails (the connection module has shown "Erro: "
    // with the reason and asked the program to end) no later module is created: they all work on
    // that connection. When the main data module cannot be created, its error passes on after the
    // connection module is freed and the globals are cleared; so with a later module.
    TModulosDados();
    // Frees the modules in the reverse order of their creation and clears the globals.
    ~TModulosDados();
    TModulosDados(const TModulosDados&) = delete;
    TModulosDados& operator=(const TModulosDados&) = delete;

    // True when the main database is connected.
    bool Conectado() const;

private:
    std::unique_ptr<TDmConexao> FConexao;
    std::unique_ptr<TDmAuxiliar> FAuxiliar;
    std::unique_ptr<TDmPelgrum> FPelgrum;
    std::unique_ptr<TDmClientes> FClientes;
    std::unique_ptr<TDmProdutos> FProdutos;
};
