#pragma once
// A window's own list: a query, its provider and the client dataset it fills, on the main
// connection. The product windows that list rows of their own keep one each.

#include <initializer_list>
#include <memory>

class TClientDataSet;
class TDataSetProvider;
class TSQLQuery;

class TListaPropria {
public:
    TListaPropria();
    ~TListaPropria();
    TListaPropria(const TListaPropria&) = delete;
    TListaPropria& operator=(const TListaPropria&) = delete;

    TClientDataSet* Cds() const { return FCds.get(); }
    // Closes the list and puts the statement in; the caller sets its parameters and opens it.
    void Prepara(std::initializer_list<const char*> Linhas);

private:
    std::unique_ptr<TSQLQuery> FQry;
    std::unique_ptr<TDataSetProvider> FDsp;
    std::unique_ptr<TClientDataSet> FCds;
};
