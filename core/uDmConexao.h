#pragma once
// TDmConexao: the connection module, the first process-wide object created at start-up. It opens
// the shared connection to the main database from config.ini (section DADOS) and publishes it as
// gConexao; on request it opens the back-office database that products are imported from.

#include "platform/db/SQLConnection.h"

#include <QString>
#include <functional>
#include <memory>

class Exception;
class TIniFile;

class TDmConexao {
public:
    // Reads config.ini (creating it with its four keys when missing) and connects ConexaoDBX. A
    // failure leaves it closed, shows one message (a database missing, in use, that cannot be
    // written or read, or a lock folder that cannot serve it told in plain words, any other failure
    // "Erro: " with its text) and asks the program to end.
    TDmConexao();
    // Disconnects ConexaoDBX.
    ~TDmConexao();
    TDmConexao(const TDmConexao&) = delete;
    TDmConexao& operator=(const TDmConexao&) = delete;

    // Connects (again) the back-office database; a failure is shown and gives False.
    bool ConectaBancoVORMAK();

    TSQLConnection ConexaoDBX;
    TSQLConnection ConexaoVORMAK;
    std::unique_ptr<TIniFile> ArqIni; // config.ini, alive only while it is read or written
    QString sPath;
    QString sPathV15;
    QString sUser;
    QString sPass; // never logged or shown

    // The operator's message for a database file that cannot serve the program (another program
    // holds it, it is missing, it may not be written, or it is cut short or damaged), naming the file
    // and what to do; empty when the engine's own text is all there is to say. pAberto: the attach
    // had passed.
    static QString MensagemBancoInutilizavel(const Exception& e, const QString& banco, bool pAberto);

    // How the program's end is requested after a failed start; by default a quit queued for the
    // moment the message loop starts. Tests replace it to observe the request.
    static std::function<void()> OnTerminaAplicacao;

private:
    void DataModuleCreate();
    void DataModuleDestroy();
    // Closes ConexaoDBX after a failed start, whatever its detach says.
    void Desconecta();
};

extern TDmConexao* DmConexao;
