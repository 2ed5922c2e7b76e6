select almoxarifado_padrao
from telok_ven.parametros
where codigo_empresa = :codigo_empresa
