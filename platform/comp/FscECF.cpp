#include "platform/comp/FscECF.h"

#include "platform/comp/FscEAD.h"
#include "platform/sys/Clock.h"
#include "platform/sys/ProgramFolder.h"

// Until every operation is built, the pending ones ignore their arguments.
#pragma GCC diagnostic ignored "-Wunused-parameter"

// The printer's memory: filled in as the virtual printer's behaviour is built.
struct TFscECFMemoria { };

namespace {
[[noreturn]] void Pendente()
{
    throw EFscECF(QStringLiteral("Operação ainda não disponível no ECF virtual"));
}
} // namespace

TFscECF::TFscECF(TComponent* AOwner)
    : TFscComponent(AOwner)
{
}

TFscECF::~TFscECF() = default;

void TFscECF::SetModelo(int v)
{
    if (FAtivo && v != FModelo)
        throw EFscECF(QStringLiteral("Não é possível mudar o Modelo com o ECF Ativo"));
    FModelo = v;
}

void TFscECF::SetPorta(const QString& v)
{
    if (FAtivo && v != FPorta)
        throw EFscECF(QStringLiteral("Não é possível mudar a Porta com o ECF Ativo"));
    FPorta = v;
}

QString TFscECF::Pasta() const
{
    if (!FPasta.isEmpty())
        return FPasta;
    const QString env = qEnvironmentVariable("TIVENCO_ECF_DIR");
    return env.isEmpty() ? ProgramFile(QStringLiteral("ECFVirtual")) : env;
}

void TFscECF::SetPasta(const QString& v)
{
    if (FAtivo && v != FPasta)
        throw EFscECF(QStringLiteral("Não é possível mudar a Pasta com o ECF Ativo"));
    FPasta = v;
}

QString TFscECF::ArquivoBobina() const
{
    return Pasta() + QStringLiteral("/bobina.txt");
}

void TFscECF::Ativar()
{
    if (FModelo == 0)
        throw EFscECF(QStringLiteral("Modelo de ECF não definido: não há impressora fiscal a ativar"));
    Pendente();
}

void TFscECF::Desativar()
{
    FAtivo = false;
    FMem.reset();
}

void TFscECF::Exige() const
{
    if (!FAtivo)
        throw EFscECF(QStringLiteral("ECF não está ativo"));
}

TDateTime TFscECF::DataHora() const
{
    return FDataHora != 0 ? FDataHora : Now();
}

QString TFscECF::NumECF() const
{
    Exige();
    Pendente();
}

QString TFscECF::NumSerie() const
{
    if (!FAtivo)
        return {};
    Pendente();
}

QString TFscECF::NumCupom() const
{
    Exige();
    Pendente();
}

QString TFscECF::NumCDC() const
{
    Exige();
    Pendente();
}

QString TFscECF::NumGNF() const
{
    Exige();
    Pendente();
}

QString TFscECF::NumGRG() const
{
    Exige();
    Pendente();
}

QString TFscECF::NumCCF() const
{
    Exige();
    Pendente();
}

QString TFscECF::NumCRZ() const
{
    Exige();
    Pendente();
}

QString TFscECF::NumCRO() const
{
    Exige();
    Pendente();
}

double TFscECF::GrandeTotal() const
{
    Exige();
    Pendente();
}

double TFscECF::VendaBruta() const
{
    Exige();
    Pendente();
}

double TFscECF::SubTotal() const
{
    Exige();
    Pendente();
}

double TFscECF::TotalPago() const
{
    Exige();
    Pendente();
}

int TFscECF::NumUltItem() const
{
    Exige();
    Pendente();
}

TDateTime TFscECF::DataMovimento() const
{
    Exige();
    Pendente();
}

TFscECFEstado TFscECF::Estado() const
{
    if (!FAtivo)
        return TFscECFEstado::estNaoInicializada;
    Pendente();
}

bool TFscECF::GavetaAberta() const
{
    Exige();
    Pendente();
}

QList<TFscECFAliquota> TFscECF::Aliquotas() const
{
    Exige();
    Pendente();
}

QList<TFscECFFormaPagamento> TFscECF::FormasPagamento() const
{
    Exige();
    Pendente();
}

QList<TFscECFComprovanteNaoFiscal> TFscECF::ComprovantesNaoFiscais() const
{
    Exige();
    Pendente();
}

QList<TFscECFRelatorioGerencial> TFscECF::RelatoriosGerenciais() const
{
    Exige();
    Pendente();
}

QList<TFscECFTotalizadorNaoTributado> TFscECF::TotalizadoresNaoTributados() const
{
    Exige();
    Pendente();
}

void TFscECF::LerTotaisAliquota()
{
    Exige();
    Pendente();
}

void TFscECF::LerTotaisFormaPagamento()
{
    Exige();
    Pendente();
}

void TFscECF::LerTotaisComprovanteNaoFiscal()
{
    Exige();
    Pendente();
}

void TFscECF::LerTotaisTotalizadoresNaoTributados()
{
    Exige();
    Pendente();
}

QString TFscECF::DadosUltimaReducaoZ() const
{
    Exige();
    Pendente();
}

void TFscECF::AbreCupom(const QString& CPF_CNPJ, const QString& Nome, const QString& Endereco, bool ModoPreVenda)
{
    Exige();
    Pendente();
}

void TFscECF::VendeItem(const QString& Codigo, const QString& Descricao, const QString& AliquotaECF, double Qtd,
    double ValorUnitario, double ValorDescontoAcrescimo, const QString& Unidade, const QString& DescontoAcrescimoTipo,
    const QString& DescontoAcrescimo, int CodDepartamento)
{
    Exige();
    Pendente();
}

void TFscECF::CancelaItemVendido(int NumItem)
{
    Exige();
    Pendente();
}

void TFscECF::SubtotalizaCupom(double DescontoAcrescimo, const QString& MensagemRodape)
{
    Exige();
    Pendente();
}

void TFscECF::EfetuaPagamento(
    const QString& CodFormaPagto, double Valor, const QString& Observacao, bool ImprimeVinculado, int CodMeioPagamento)
{
    Exige();
    Pendente();
}

void TFscECF::FechaCupom(const QString& Observacao, int IndiceBMP)
{
    Exige();
    Pendente();
}

void TFscECF::CancelaCupom(int NumCOOCancelar)
{
    Exige();
    Pendente();
}

void TFscECF::AbreCupomVinculado(const QString& COO, const QString& CodFormaPagto, double Valor)
{
    Exige();
    Pendente();
}

void TFscECF::LinhaCupomVinculado(const QString& Linha)
{
    Exige();
    Pendente();
}

void TFscECF::AbreRelatorioGerencial(int Indice)
{
    Exige();
    Pendente();
}

void TFscECF::LinhaRelatorioGerencial(const QString& Linha, int IndiceBMP)
{
    Exige();
    Pendente();
}

void TFscECF::FechaRelatorio()
{
    Exige();
    Pendente();
}

void TFscECF::AbreNaoFiscal(const QString& CPF_CNPJ, const QString& Nome, const QString& Endereco)
{
    Exige();
    Pendente();
}

void TFscECF::RegistraItemNaoFiscal(const QString& CodCNF, double Valor, const QString& Obs)
{
    Exige();
    Pendente();
}

void TFscECF::FechaNaoFiscal(const QString& Observacao, int IndiceBMP)
{
    Exige();
    Pendente();
}

void TFscECF::CancelaNaoFiscal()
{
    Exige();
    Pendente();
}

void TFscECF::Sangria(
    double Valor, const QString& Obs, const QString& DescricaoCNF, const QString& DescricaoFPG, int IndiceBMP)
{
    Exige();
    Pendente();
}

void TFscECF::Suprimento(
    double Valor, const QString& Obs, const QString& DescricaoCNF, const QString& DescricaoFPG, int IndiceBMP)
{
    Exige();
    Pendente();
}

void TFscECF::AbreGaveta()
{
    Exige();
    Pendente();
}

void TFscECF::LeituraX()
{
    Exige();
    Pendente();
}

void TFscECF::LeituraXSerial(const QString& NomeArquivo)
{
    Exige();
    Pendente();
}

void TFscECF::ReducaoZ(TDateTime DataHora)
{
    Exige();
    Pendente();
}

void TFscECF::LeituraMemoriaFiscal(TDateTime DataInicial, TDateTime DataFinal, bool Simplificada)
{
    Exige();
    Pendente();
}

void TFscECF::LeituraMemoriaFiscal(int ReducaoInicial, int ReducaoFinal, bool Simplificada)
{
    Exige();
    Pendente();
}

void TFscECF::LeituraMemoriaFiscalSerial(
    TDateTime DataInicial, TDateTime DataFinal, const QString& NomeArquivo, bool Simplificada)
{
    Exige();
    Pendente();
}

void TFscECF::LeituraMemoriaFiscalSerial(
    int ReducaoInicial, int ReducaoFinal, const QString& NomeArquivo, bool Simplificada)
{
    Exige();
    Pendente();
}

void TFscECF::PafMF_MFD_Espelho(TDateTime DataInicial, TDateTime DataFinal, const QString& NomeArquivo)
{
    Exige();
    Pendente();
}

void TFscECF::PafMF_MFD_Espelho(int COOInicial, int COOFinal, const QString& NomeArquivo)
{
    Exige();
    Pendente();
}

void TFscECF::PafMF_ArqMF_Binario(const QString& NomeArquivo, bool Assinar)
{
    Exige();
    Pendente();
}

void TFscECF::PafMF_ArqMFD_Binario(const QString& NomeArquivo, TDateTime DataInicial, TDateTime DataFinal, bool Assinar)
{
    Exige();
    Pendente();
}

void TFscECF::ProgramaAliquota(double Aliquota, char Tipo, const QString& Posicao)
{
    Exige();
    Pendente();
}

void TFscECF::ProgramaFormaPagamento(QString& Descricao, bool PermiteVinculado, const QString& Posicao)
{
    Exige();
    Pendente();
}

void TFscECF::ProgramaComprovanteNaoFiscal(QString& Descricao, const QString& Tipo, const QString& Posicao)
{
    Exige();
    Pendente();
}

void TFscECF::ProgramaRelatoriosGerenciais(QString& Descricao, const QString& Posicao)
{
    Exige();
    Pendente();
}

void TFscECF::Dispara(TFscECFDepois evento)
{
    const std::function<void()>* alvo = nullptr;
    switch (evento) {
    case TFscECFDepois::AbreCupom:
        alvo = &OnDepoisAbreCupom;
        break;
    case TFscECFDepois::FechaCupom:
        alvo = &OnDepoisFechaCupom;
        break;
    case TFscECFDepois::FechaNaoFiscal:
        alvo = &OnDepoisFechaNaoFiscal;
        break;
    case TFscECFDepois::FechaRelatorio:
        alvo = &OnDepoisFechaRelatorio;
        break;
    case TFscECFDepois::AbreRelatorioGerencial:
        alvo = &OnDepoisAbreRelatorioGerencial;
        break;
    case TFscECFDepois::LeituraX:
        alvo = &OnDepoisLeituraX;
        break;
    case TFscECFDepois::ReducaoZ:
        alvo = &OnDepoisReducaoZ;
        break;
    case TFscECFDepois::Sangria:
        alvo = &OnDepoisSangria;
        break;
    case TFscECFDepois::Suprimento:
        alvo = &OnDepoisSuprimento;
        break;
    }
    if (alvo && *alvo)
        (*alvo)();
}

void TFscECF::DisparaSemPapel()
{
    if (OnErrorSemPapel)
        OnErrorSemPapel();
}
