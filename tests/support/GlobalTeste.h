#pragma once
// Globals set for a test and put back as they were: a data module's pointer, a terminal setting.
// No test may leave a global pointing at a freed module or change the next test's terminal.

#include <memory>
#include <utility>

// A value installed in a global until Restaura() or the end of the scope, which put back exactly
// what the first Instala() replaced.
template <class T> class TGlobalTeste {
public:
    explicit TGlobalTeste(T& Global)
        : FGlobal(Global)
    {
    }
    TGlobalTeste(T& Global, T Valor)
        : FGlobal(Global)
    {
        Instala(std::move(Valor));
    }
    ~TGlobalTeste() { Restaura(); }
    TGlobalTeste(const TGlobalTeste&) = delete;
    TGlobalTeste& operator=(const TGlobalTeste&) = delete;

    void Instala(T Valor)
    {
        if (FInstalado) {
            FGlobal = std::move(Valor);
            return;
        }
        FAnterior = std::exchange(FGlobal, std::move(Valor));
        FInstalado = true;
    }

    // Keeps the value as it is, to put it back after the code under test changed it.
    void Guarda() { Instala(FGlobal); }

    void Restaura()
    {
        if (FInstalado) {
            FGlobal = std::move(FAnterior);
            FAnterior = T();
            FInstalado = false;
        }
    }

private:
    T& FGlobal;
    T FAnterior {};
    bool FInstalado = false;
};

// A data module owned by the test and installed in its global. Libera() (or the end of the scope)
// puts the global back first and then frees the module, in the order of the start-up's own
// teardown.
template <class M> class TModuloTeste {
public:
    explicit TModuloTeste(M*& Global)
        : FGlobal(Global)
    {
    }
    TModuloTeste(M*& Global, std::unique_ptr<M> Modulo)
        : FGlobal(Global)
    {
        Instala(std::move(Modulo));
    }
    ~TModuloTeste() { Libera(); }
    TModuloTeste(const TModuloTeste&) = delete;
    TModuloTeste& operator=(const TModuloTeste&) = delete;

    // Replaces the module this one installed, if any.
    M* Instala(std::unique_ptr<M> Modulo)
    {
        Libera();
        FModulo = std::move(Modulo);
        FGlobal.Instala(FModulo.get());
        return FModulo.get();
    }

    template <class... A> M* Cria(A&&... Args) { return Instala(std::make_unique<M>(std::forward<A>(Args)...)); }

    void Libera()
    {
        FGlobal.Restaura();
        FModulo.reset();
    }

    M* get() const { return FModulo.get(); }
    M* operator->() const { return FModulo.get(); }
    M& operator*() const { return *FModulo; }
    explicit operator bool() const { return bool(FModulo); }

private:
    TGlobalTeste<M*> FGlobal;
    std::unique_ptr<M> FModulo;
};
