#include "app/uModulosDados.h"

#include "app/uDmAuxiliar.h"
#include "app/uDmConexao.h"
#include "app/uDmFsc.h"
#include "app/uDmPelgrum.h"
#include "app/uDmSPED.h"
#include "catalog/uDMClientes.h"
#include "catalog/uDmProdutos.h"
#include "fuel/uDmPosto.h"

std::function<void(const QString& Modulo, bool Criado)> TModulosDados::OnModulo;

namespace {

void Avisa(const char* nome, bool criado)
{
    if (TModulosDados::OnModulo)
        TModulosDados::OnModulo(QLatin1String(nome), criado);
}

template <class T> void Cria(std::unique_ptr<T>& dono, T*& global, const char* nome)
{
    dono = std::make_unique<T>();
    global = dono.get();
    Avisa(nome, true);
}

template <class T> void Libera(std::unique_ptr<T>& dono, T*& global, const char* nome)
{
    if (!dono)
        return;
    Avisa(nome, false);
    global = nullptr;
    dono.reset();
}

} // namespace

TModulosDados::TModulosDados()
{
    Cria(FConexao, DmConexao, "DmConexao");
    if (!Conectado())
        return;
    try {
        Cria(FAuxiliar, DmAuxiliar, "DmAuxiliar");
        Cria(FPelgrum, DmPelgrum, "DmPelgrum");
        Cria(FClientes, DmClientes, "DmClientes");
        Cria(FProdutos, DmProdutos, "DmProdutos");
        Cria(FSPED, DmSPED, "DmSPED");
        Cria(FPosto, DmPosto, "DmPosto");
        Cria(FFsc, DmFsc, "DmFsc");
    } catch (...) {
        // The earlier modules go too, so that no global is left pointing at a freed module.
        Libera();
        throw;
    }
}

TModulosDados::~TModulosDados()
{
    Libera();
}

void TModulosDados::Libera()
{
    ::Libera(FFsc, DmFsc, "DmFsc");
    ::Libera(FPosto, DmPosto, "DmPosto");
    ::Libera(FSPED, DmSPED, "DmSPED");
    ::Libera(FProdutos, DmProdutos, "DmProdutos");
    ::Libera(FClientes, DmClientes, "DmClientes");
    ::Libera(FPelgrum, DmPelgrum, "DmPelgrum");
    ::Libera(FAuxiliar, DmAuxiliar, "DmAuxiliar");
    ::Libera(FConexao, DmConexao, "DmConexao");
}

bool TModulosDados::Conectado() const
{
    return FConexao && FConexao->ConexaoDBX.Connected();
}
