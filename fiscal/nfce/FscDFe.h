#pragma once
// TFscDFe: the base of the fiscal-document components. It owns the settings and the signing and
// transport facade, and keeps the two in step from construction on.

#include "fiscal/nfce/FscDFeConfiguracoes.h"
#include "fiscal/nfce/FscDFeSSL.h"
#include "platform/comp/Component.h"

#include <functional>
#include <memory>

class TFscDFe : public TFscComponent {
    Q_OBJECT
public:
    explicit TFscDFe(TComponent* AOwner = nullptr);
    ~TFscDFe() override;

    QString About() const override { return QStringLiteral("FscDFe Ver: 0.1.0a"); }
    virtual QString GetNomeModeloDFe() const { return {}; }
    virtual QString GetNameSpaceURI() const { return {}; }

    TConfiguracoes* Configuracoes() const { return FPConfiguracoes; }
    TDFeSSL& SSL() const { return *FSSL; }

    TDFeSSLAntesDeAssinar OnAntesDeAssinar() const { return FSSL->AntesDeAssinar; }
    void SetOnAntesDeAssinar(const TDFeSSLAntesDeAssinar& Value) { FSSL->AntesDeAssinar = Value; }
    TFscGravarLog OnGerarLog;

protected:
    using TFabricaConfiguracoes = std::function<TConfiguracoes*(TFscDFe*)>;
    // Derived components pass the factory of their settings (a virtual factory is not
    // dispatched to the derived class from inside this constructor).
    TFscDFe(TComponent* AOwner, const TFabricaConfiguracoes& CreateConfiguracoes);

private:
    void Inicializar(const TFabricaConfiguracoes& CreateConfiguracoes);

    std::unique_ptr<TDFeSSL> FSSL;
    TConfiguracoes* FPConfiguracoes = nullptr; // owned through the component tree
};
