#pragma once
// The console's data: the recommendation query with its in-memory editing, and the empty
// requisition record with the insert that stores it.

#include <memory>

#include "console/quantidades.h"
#include "dataaccess/query.h"

class TF_ConsoleSolicitacaoCompraProdutos;

// Q_Principal: the recommendation, kept in a cache of updates that its update object (without
// statements) never writes anywhere; the form's after-open handler sets the display formats.
std::unique_ptr<dataaccess::Query> criaQ_Principal(TF_ConsoleSolicitacaoCompraProdutos& form);
void aplicaFormatosQ_Principal(dataaccess::Query& q);

// Q_Solicitacao: the empty record of TELOK_MAT.V_SOLICITACAO_COMPRA_USUARIO; UPD_Solicitacao: the
// statements that store, change and delete a requisition.
std::unique_ptr<dataaccess::Query> criaQ_Solicitacao();
std::unique_ptr<dataaccess::UpdateSQL> criaUPD_Solicitacao();
