// A row another terminal holds, for the tests of the till's bounded waits.
#pragma once

#include "platform/db/SQLConnection.h"
#include "platform/db/ScopedTransaction.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// A row another terminal holds: changed by a connection of its own in a transaction left open
// until Solta, or until a long while passed, only so that a till that waits without bound cannot
// hang the test.
class TLinhaPresa {
public:
    TLinhaPresa(const QString& banco, const QString& sql)
    {
        FConexao.Params.Database = banco;
        FConexao.Params.User_Name = QStringLiteral("SYSDBA");
        FConexao.Open();
        FTransacao.emplace(FConexao);
        FConexao.ExecuteDirect(sql);
        FVigia = std::thread([this] {
            std::unique_lock<std::mutex> trava(FMutex);
            FSinal.wait_for(trava, std::chrono::minutes(3), [this] { return FSolta; });
            FTransacao->Rollback();
        });
    }
    ~TLinhaPresa() { Solta(); }
    void Solta()
    {
        {
            std::lock_guard<std::mutex> trava(FMutex);
            FSolta = true;
        }
        FSinal.notify_all();
        if (FVigia.joinable())
            FVigia.join();
    }

private:
    TSQLConnection FConexao;
    std::optional<TScopedTransaction> FTransacao;
    std::mutex FMutex;
    std::condition_variable FSinal;
    bool FSolta = false;
    std::thread FVigia;
};
