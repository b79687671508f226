/*
 * Builds the program's shared data modules, points the global pointers at them, and tears them
 * down again. The constructor opens the connection module first and goes on only when the database
 * is connected; the remaining modules then pass through one template that builds, publishes in the
 * global and announces. Two modules need more than a plain constructor, so their builders also
 * create datasets or components and wire events before the module is published. Teardown mirrors
 * creation, and the same routine serves both the destructor and a start-up that fails halfway.
 */
#include "app/uModulosDados.h"

#include "catalog/FscIBPTax.h"
#include "catalog/uDMClientes.h"
#include "catalog/uDmProdutos.h"
#include "checkout/unitVidaLink.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmConexao.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "fiscal/nfce/FscNFe.h"
#include "fiscal/nfce/FscNFeDANFCeFortes.h"
#include "fiscal/paf/uDmSPED.h"
#include "fiscal/sat/FscSAT.h"
#include "fiscal/sat/FscSATClass.h"
#include "fiscal/sat/FscSATExtratoESCPOS.h"
#include "fiscal/sat/FscSATExtratoFortesFr.h"
#include "fuel/uDmPosto.h"
#include "platform/comp/FscBAL.h"
#include "platform/comp/FscEAD.h"
#include "platform/comp/FscECF.h"
#include "platform/comp/FscNCMs.h"
#include "platform/comp/FscSPEDFiscal.h"
#include "platform/comp/FscSPEDPisCofins.h"
#include "platform/comp/FscSintegra.h"
#include "platform/comp/FscValidador.h"
#include "platform/mail/RUDaDozo.h"
#include "printing/FscPosPrinter.h"

#include <utility>

std::function<void(const QString& Modulo, bool Criado)> TModulosDados::OnModulo;

namespace {

// Does nothing while no listener is set, because calling an empty std::function would throw.
void Avisa(const char* nome, bool criado)
{
    if (TModulosDados::OnModulo)
        TModulosDados::OnModulo(QLatin1String(nome), criado);
}

// The container goes in as the constructor's owner argument, so callers keep plain pointers and
// must not delete them. The object name matters beyond display: the DANFCe link further down
// compares a layout value with it.
template <class T> T* Componente(TDmFsc* dono, const char* nome)
{
    auto* c = new T(dono);
    c->setObjectName(QLatin1String(nome));
    return c;
}

// A layout-only component: its name, nothing more.
TComponent* CriaVazio(TDmFsc* dono, const char* nome)
{
    return Componente<TComponent>(dono, nome);
}

// The general case, a plain default constructor. A module that needs building steps gets a
// specialization below, which must stand before the first use of Cria for that type.
template <class T> std::unique_ptr<T> Novo()
{
    return std::make_unique<T>();
}

template <> std::unique_ptr<TDmFsc> Novo<TDmFsc>()
{
    return CriaDmFsc();
}

template <> std::unique_ptr<TDmPelgrum> Novo<TDmPelgrum>()
{
    return CriaDmPelgrum();
}

// The global is set only after Novo has returned, so code running inside a module's constructor or
// builder cannot count on this function having set it. If Novo throws, owner and global stay as
// they were and no notice goes out.
template <class T> void Cria(std::unique_ptr<T>& dono, T*& global, const char* nome)
{
    dono = Novo<T>();
    global = dono.get();
    Avisa(nome, true);
}

// An empty owner is skipped without a notice, which makes the call harmless for a module never
// created or already freed. The listener hears of it while the module is still whole and its
// global still set; the global is then cleared before the destructor runs, so nothing reached from
// there finds a half-destroyed module through it.
template <class T> void Libera(std::unique_ptr<T>& dono, T*& global, const char* nome)
{
    if (!dono)
        return;
    Avisa(nome, false);
    global = nullptr;
    dono.reset();
}

} // namespace

// The order of the blocks matters where one component is handed to another: the signer before
// SetEAD, the mailer before SetMAIL, the NF-e component before its DANFCe, the receipt printer
// before the ESC/POS extract. The handlers capture the container's bare address, so it must stay
// at that address for as long as they can be called.
void CriaComponentesFsc(TDmFsc& Fsc)
{
    TDmFsc* d = &Fsc;
    d->FscECF1 = Componente<TFscECF>(d, "FscECF1");
    // The list holds addresses, so that the assignment reaches the component's own event fields; a
    // list of the functions themselves would hold copies. All nine events end in the same handler.
    for (auto* evento : { &d->FscECF1->OnDepoisAbreCupom, &d->FscECF1->OnDepoisFechaCupom,
             &d->FscECF1->OnDepoisFechaNaoFiscal, &d->FscECF1->OnDepoisFechaRelatorio,
             &d->FscECF1->OnDepoisAbreRelatorioGerencial, &d->FscECF1->OnDepoisLeituraX, &d->FscECF1->OnDepoisReducaoZ,
             &d->FscECF1->OnDepoisSangria, &d->FscECF1->OnDepoisSuprimento })
        *evento = [d] { d->FscECF1Depois(); };
    d->FscECF1->OnErrorSemPapel = [d] { d->FscECF1ErrorSemPapel(); };

    d->FscBAL1 = Componente<TFscBAL>(d, "FscBAL1");
    d->FscEAD1 = Componente<TFscEAD>(d, "FscEAD1");
    d->FscEAD1->OnGetChavePrivada = [d](QByteArray& chave) { d->FscEAD1GetChavePrivada(chave); };
    // The printer signs its memory files with the container's signer.
    d->FscECF1->SetEAD(d->FscEAD1);

    d->FscSPEDFiscal1 = Componente<TFscSPEDFiscal>(d, "FscSPEDFiscal1");
    d->FscSPEDPisCofins1 = Componente<TFscSPEDPisCofins>(d, "FscSPEDPisCofins1");
    d->FscSintegra1 = Componente<TFscSintegra>(d, "FscSintegra1");
    d->FscCTe1 = CriaVazio(d, "FscCTe1");
    d->FscBoleto1 = CriaVazio(d, "FscBoleto1");
    d->FscNFeDANFEFR1 = CriaVazio(d, "FscNFeDANFEFR1");

    d->FscValidador1 = Componente<TFscValidador>(d, "FscValidador1");
    d->FscIBPTax1 = Componente<TFscIBPTax>(d, "FscIBPTax1");
    d->FscNCMs1 = Componente<TFscNCMs>(d, "FscNCMs1");
    // The first element spells out the pair type so that both component pointers convert to their
    // common connection base and one loop can fill the two proxies.
    for (auto [conexao, layout] :
        { std::pair<THttpConexao*, const TFscProxyLayout*> { d->FscIBPTax1, &d->FscIBPTax1Layout },
            { d->FscNCMs1, &d->FscNCMs1Layout } }) {
        conexao->ProxyHost = layout->ProxyHost;
        conexao->ProxyPort = layout->ProxyPort;
        conexao->ProxyUser = layout->ProxyUser;
        conexao->ProxyPass = layout->ProxyPass;
    }
    d->FscNCMs1->UrlConsulta = d->FscNCMs1Layout.URL;
    d->FscValidador1->SetTipoDocto(TFscValTipoDocto::docGTIN);
    d->FscValidador1->SetIgnorarChar(QStringLiteral("./-"));

    d->RUDaDozo1 = Componente<TRUDaDozo>(d, "RUDaDozo1");

    // The NF-e component: settings only, nothing read before its first use.
    d->FscNFe1 = Componente<TFscNFe>(d, "FscNFe1");
    {
        const TFscNFeLayout& l = d->FscNFe1Layout;
        TConfiguracoesNFe* c = d->FscNFe1->Configuracoes();
        c->Geral()->SetSSLLib(libCapicomSoap);
        c->Geral()->SetFormaEmissao(teContingencia);
        c->Geral()->SetFormatoAlerta(l.FormatoAlerta);
        c->Geral()->ValidarDigest = l.ValidarDigest;
        c->Geral()->IncluirQRCodeXMLNFCe = l.IncluirQRCodeXMLNFCe;
        c->Geral()->VersaoDF = ve400;
        c->WebServices()->SetUF(l.UF);
        c->WebServices()->AguardarConsultaRet = quint32(l.AguardarConsultaRet);
        c->WebServices()->AjustaAguardaConsultaRet = l.AjustaAguardaConsultaRet;
        c->WebServices()->QuebradeLinha = l.QuebradeLinha;
        d->FscNFe1->SetMAIL(d->RUDaDozo1);
    }
    d->FscNFeDANFCeFortes1 = Componente<TFscNFeDANFCeFortes>(d, "FscNFeDANFCeFortes1");
    {
        const TFscDANFCeLayout& l = d->FscNFeDANFCeFortes1Layout;
        TFscNFeDANFCeFortes* danfe = d->FscNFeDANFCeFortes1;
        danfe->MostrarPreview = l.MostrarPreview;
        danfe->MostrarStatus = l.MostrarStatus;
        danfe->TipoDANFE = l.Paisagem ? tiPaisagem : tiRetrato;
        danfe->NumCopias = l.NumCopias;
        danfe->ImprimirTotalLiquido = l.ImprimirTotalLiquido;
        danfe->MargemInferior = l.MargemInferior;
        danfe->MargemSuperior = l.MargemSuperior;
        danfe->MargemEsquerda = l.MargemEsquerda;
        danfe->MargemDireita = l.MargemDireita;
        danfe->CasasDecimais()->SetqCom(l.CasasDecimaisqCom);
        danfe->CasasDecimais()->SetvUnCom(l.CasasDecimaisvUnCom);
        danfe->CasasDecimais()->Mask_qCom = l.MascaraqCom;
        danfe->CasasDecimais()->Mask_vUnCom = l.MascaravUnCom;
        danfe->ViaConsumidor = l.ViaConsumidor;
        danfe->ImprimeItens = l.ImprimirItens;
        // The link depends on the layout naming the component exactly as Componente did,
        // "FscNFe1"; with another name or an empty one, no NF-e component is attached here.
        if (l.NFe == d->FscNFe1->Name())
            danfe->SetFscNFe(d->FscNFe1);
    }

    d->FscSAT1 = Componente<TFscSAT>(d, "FscSAT1");
    // The device library: the SAT component's default file name, found in the program's folder.
    d->FscSAT1->SetNomeDLL(QString::fromLatin1(kFscSATBibliotecaPadrao));
    d->FscSAT1->Config()->SetinfCFe_versaoDadosEnt(0.05);
    d->FscSAT1->Config()->Setide_numeroCaixa(0);
    d->FscSAT1->Config()->Setide_tpAmb(taHomologacao);
    d->FscSAT1->Config()->Setemit_cRegTrib(RTSimplesNacional);
    d->FscSAT1->Config()->Setemit_cRegTribISSQN(RTISSMicroempresaMunicipal);
    d->FscSAT1->Config()->Setemit_indRatISSQN(irSim);
    d->FscSAT1->Config()->SetPaginaDeCodigo(65001);
    d->FscSAT1->ConfigArquivos()->SetPrefixoArqCFe(QStringLiteral("AD"));
    d->FscSAT1->ConfigArquivos()->SetPrefixoArqCFeCanc(QStringLiteral("ADC"));
    dfeRede::TRede* rede = d->FscSAT1->Rede();
    rede->tipoInter = dfeRede::infETHE;
    rede->seg = dfeRede::segNONE;
    rede->tipoLan = dfeRede::lanDHCP;
    rede->proxy = 0;
    d->FscSAT1->OnGetcodigoDeAtivacao = [d](QByteArray& c) { d->FscSAT1GetcodigoDeAtivacao(c); };
    d->FscSAT1->OnGetsignAC = [d](QByteArray& c) { d->FscSAT1GetsignAC(c); };
    // Every command draws a session, status queries too: the one rule keeps them all apart.
    d->FscSAT1->OnGetNumeroSessao = [](int& n) {
        // The global is looked up at each call, not captured. In a container built while no main
        // module exists, n keeps the value the caller passed.
        if (DmPelgrum)
            DmPelgrum->NumeroSessaoSATLivre(n);
    };

    d->FscPosPrinter1 = Componente<TFscPosPrinter>(d, "FscPosPrinter1");
    d->FscPosPrinter1->ConfigBarras() = TFscECFConfigBarras { false, 0, 0, 0 };
    d->FscPosPrinter1->ConfigQRCode().SetTipo(2);
    d->FscPosPrinter1->ConfigQRCode().SetLarguraModulo(4);
    d->FscPosPrinter1->ConfigQRCode().SetErrorLevel(0);
    d->FscPosPrinter1->SetLinhasEntreCupons(0);
    d->FscPosPrinter1->SetCortaPapel(false);
    // The printer log: posprinter.log in the program's folder.
    d->FscPosPrinter1->SetArqLOG(TFscPosPrinter::ArqLOGPadrao());

    auto* fortes = Componente<TFscSATExtratoFortes>(d, "FscSATExtratoFortes1");
    auto* escpos = Componente<TFscSATExtratoESCPOS>(d, "FscSATExtratoESCPOS1");
    escpos->SetPosPrinter(d->FscPosPrinter1);
    // The casts give both list elements one type, which the loop needs to deduce its list. The
    // typed pointers are kept for the settings that differ.
    for (TFscSATExtratoClass* extrato :
        { static_cast<TFscSATExtratoClass*>(fortes), static_cast<TFscSATExtratoClass*>(escpos) }) {
        extrato->Mask_qCom = d->FscSATExtratoLayout.MaskqCom;
        extrato->Mask_vUnCom = d->FscSATExtratoLayout.MaskvUnCom;
        extrato->SoftwareHouse = d->FscSATExtratoLayout.SoftwareHouse;
        extrato->MsgAppQRCode = d->FscSATExtratoLayout.MsgAppQRCode;
    }
    // Only the report leaves its QR code out; the receipt printer keeps its own default.
    fortes->ImprimeQRCode = d->FscSATExtratoLayout.ImprimeQRCode;
    d->FscSATExtratoFortes1 = fortes;
    d->FscSATExtratoESCPOS1 = escpos;
}

// DataModuleCreate comes last, when the subsystems' datasets exist and the handlers are in place.
// The captured address stays valid after the return, since moving the unique_ptr does not move the
// module. An exception in any step frees the module here, before a global was set by Cria.
std::unique_ptr<TDmPelgrum> CriaDmPelgrum()
{
    auto dm = std::make_unique<TDmPelgrum>();
    TDmPelgrum* d = dm.get();
    d->CriaDadosPAF();
    d->CriaDadosCaixa();
    d->CriaDadosRecargas();
    d->CriaDadosMesas();
    d->CriaDadosDAV();
    // Core's datasets whose handlers read the product record, defined above core.
    d->CdsPedidoItens->BeforePost = [d](TDataSet* ds) { d->CdsPedidoItensBeforePost(ds); };
    d->CdsComprasItens->BeforePost = [d](TDataSet* ds) { d->CdsComprasItensBeforePost(ds); };
    d->CdsTabelaComissao->OnNewRecord = [d](TDataSet* ds) { d->CdsTabelaComissaoNewRecord(ds); };
    d->DataModuleCreate();
    return dm;
}

std::unique_ptr<TDmFsc> CriaDmFsc()
{
    auto fsc = std::make_unique<TDmFsc>();
    CriaComponentesFsc(*fsc);
    return fsc;
}

TModulosDados::TModulosDados()
{
    Cria(FConexao, DmConexao, "DmConexao");
    // Without a connection the object still counts as constructed: only FConexao is filled, the
    // other globals are not touched, and the destructor later frees that one module.
    if (!Conectado())
        return;
    // C++ does not run the destructor of an object whose constructor throws. The unique_ptr
    // members would free the modules by themselves, but without clearing the globals or sending
    // the notices, hence the explicit release.
    try {
        Cria(FAuxiliar, DmAuxiliar, "DmAuxiliar");
        Cria(FPelgrum, DmPelgrum, "DmPelgrum");
        // Dereferences both globals, so it must stay after the auxiliary and main modules are
        // created.
        CriaPBMVidaLink(*DmAuxiliar, *DmPelgrum->PAFECF);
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

// Keep this list the exact reverse of the constructor's when adding a module. If creating
// DmProdutos fails, for example, the first four calls find empty owners and do nothing, then
// DmClientes, DmPelgrum, DmAuxiliar and DmConexao go in that order. The leading "::" is required:
// inside the class, the plain name finds this member and hides the template.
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

// The null test comes first, so the answer is false once the modules are released. The state is
// asked of the connection at each call, so it can change during the run.
bool TModulosDados::Conectado() const
{
    return FConexao && FConexao->ConexaoDBX.Connected();
}
