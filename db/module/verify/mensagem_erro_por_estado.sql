SELECT 1 / (telok__pkg_erro.mensagem_erro(E'ERROR:  x\nSQLSTATE: 22012') = 'Divisão por zero.')::int;
