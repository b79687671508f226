#pragma once
// TFrmBuscaEnd: asks the postal-code service for the address of a CEP, or the street service for
// the streets of a name within a state, and hands back the row the operator picks.

#include "core/uFrmPadrao.h"

#include <QList>
#include <memory>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TClientDataSet;
class TDBGrid;

// One street of the street service's answer.
struct TLogradouroLido {
    QString CEP, ENDERECO, BAIRRO, CIDADE, UF;
    bool operator==(const TLogradouroLido&) const = default;
};

// The street answer, one address per line, fields separated by every "-". A line that does not
// reach its state is dropped whole, so it never carries its text into the next address.
QList<TLogradouroLido> LerLogradouros(const QString& Resposta);

// The [CEP] section of config.ini.
struct TConfigCEP {
    QString URL_CEP, URL_LOGRADOURO, ARQUIVO_CA;
    int TIMEOUT = 10; // seconds
    static TConfigCEP Ler();
};

class TFrmBuscaEnd : public TFrmPadrao {
    Q_OBJECT
public:
    explicit TFrmBuscaEnd(QWidget* parent = nullptr);
    ~TFrmBuscaEnd() override;

    QString sUsuario, sSenha, sCEP, sEndereco, sBairro, sCidade, sUF;
    TConfigCEP Config; // read at creation

    QButtonGroup* RgOpcao;
    QLabel* LblBusca;
    QLineEdit* EdtBusca;
    QComboBox* CbxUF;
    QSpinBox* EdtRegistros;
    QPlainTextEdit* MemResposta;
    TDBGrid* GridResultado;
    TClientDataSet* CdsResultado;
    QPushButton *BtnPesquisar, *BtnEncerrar;

    int Opcao() const;
    void SetOpcao(int Opcao);
    void Pesquisar(); // F2
    void Escolhe(); // Enter or a double click in the grid

    // F10 and Esc: nothing chosen, whatever a search left in sEndereco.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PesquisaCEP();
    void PesquisaLogradouro();
    std::unique_ptr<TClientDataSet> FCds;
};
