#include "app/uModulosDados.h"

#include "app/uDmAuxiliar.h"
#include "app/uDmConexao.h"
#include "app/uDmPelgrum.h"
#include "catalog/uDMClientes.h"
#include "catalog/uDmProdutos.h"

TModulosDados::TModulosDados()
{
    FConexao = std::make_unique<TDmConexao>();
    DmConexao = FConexao.get();
    if (!Conectado())
        return;
    try {
        FAuxiliar = std::make_unique<TDmAuxiliar>();
        DmAuxiliar = FAuxiliar.get();
        FPelgrum = std::make_unique<TDmPelgrum>();
        DmPelgrum = FPelgrum.get();
        FClientes = std::make_unique<TDmClientes>();
        DmClientes = FClientes.get();
        FProdutos = std::make_unique<TDmProdutos>();
        DmProdutos = FProdutos.get();
    } catch (...) {
        // The earlier modules go too, so that no global is left pointing at a freed module.
        DmClientes = nullptr;
        FClientes.reset();
        DmPelgrum = nullptr;
        FPelgrum.reset();
        DmAuxiliar = nullptr;
        FAuxiliar.reset();
        DmConexao = nullptr;
        FConexao.reset();
        throw;
    }
}

TModulosDados::~TModulosDados()
{
    DmProdutos = nullptr;
    FProdutos.reset();
    DmClientes = nullptr;
    FClientes.reset();
    DmPelgrum = nullptr;
    FPelgrum.reset();
    DmAuxiliar = nullptr;
    FAuxiliar.reset();
    DmConexao = nullptr;
    FConexao.reset();
}

bool TModulosDados::Conectado() const
{
    return FConexao && FConexao->ConexaoDBX.Connected();
}
