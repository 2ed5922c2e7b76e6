#pragma once
// The console's data: the recommendation query with its in-memory editing, and the empty
// requisition record with the insert that stores it.

#include <functional>
#include <memory>

#include "console/quantidades.h"
#include "dataaccess/query.h"

// Q_Principal: the recommendation, kept in a cache of updates that its update object (without
// statements) never writes anywhere; afterOpen is the screen's handler (it sets the display formats).
std::unique_ptr<dataaccess::Query> criaQ_Principal(std::function<void(dataaccess::Query&)> afterOpen);
void aplicaFormatosQ_Principal(dataaccess::Query& q);

// Q_Solicitacao: the empty record of TELOK_MAT.V_SOLICITACAO_COMPRA_USUARIO; UPD_Solicitacao: the
// statements that store, change and delete a requisition.
std::unique_ptr<dataaccess::Query> criaQ_Solicitacao();
std::unique_ptr<dataaccess::UpdateSQL> criaUPD_Solicitacao();
