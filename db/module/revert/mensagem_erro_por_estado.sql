BEGIN;
SET client_min_messages = warning;
CREATE OR REPLACE FUNCTION telok__pkg_erro.mensagem_erro(erro text) RETURNS text
  LANGUAGE plpgsql IMMUTABLE
  SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  linha text;
  m     text[];
BEGIN
  IF erro IS NULL THEN
    RETURN NULL;
  END IF;
  -- first non-empty line, without the severity prefix
  SELECT l INTO linha
    FROM regexp_split_to_table(erro, E'\r?\n') AS l
   WHERE btrim(l) <> ''
   LIMIT 1;
  linha := regexp_replace(coalesce(linha, ''), '^\s*(ERROR|ERRO|FATAL|PANIC)\s*:\s*', '');
  linha := btrim(linha);

  m := regexp_match(erro, '(?:TELOK|ORA)-20[0-9]{3}:\s*([^\r\n]*)');
  IF m IS NOT NULL THEN
    RETURN btrim(m[1]);
  END IF;

  m := regexp_match(linha, 'duplicate key value violates unique constraint "([^"]+)"');
  IF m IS NOT NULL THEN
    RETURN 'Registro já existe (chave duplicada: ' || m[1] || ').';
  END IF;

  m := regexp_match(erro, 'update or delete on table "([^"]+)" violates foreign key constraint "([^"]+)"');
  IF m IS NOT NULL THEN
    RETURN 'Registro não pode ser excluído ou alterado: existem registros dependentes (' || m[2] || ').';
  END IF;

  m := regexp_match(linha, 'violates foreign key constraint "([^"]+)"');
  IF m IS NOT NULL THEN
    RETURN 'Registro relacionado não encontrado (' || m[1] || ').';
  END IF;

  m := regexp_match(linha, 'null value in column "([^"]+)"');
  IF m IS NOT NULL THEN
    RETURN 'Campo obrigatório não informado: ' || upper(m[1]) || '.';
  END IF;

  m := regexp_match(linha, 'violates check constraint "([^"]+)"');
  IF m IS NOT NULL THEN
    RETURN 'Valor não permitido (' || m[1] || ').';
  END IF;

  IF linha ~ 'division by zero' THEN
    RETURN 'Divisão por zero.';
  END IF;

  m := regexp_match(linha, 'invalid input syntax for type (numeric|integer|bigint|smallint|double precision|real)(?:: "(.*)")?');
  IF m IS NOT NULL THEN
    RETURN 'Número inválido' || coalesce(': "' || m[2] || '"', '') || '.';
  END IF;

  IF linha ~ 'invalid input syntax for type (date|timestamp|time)'
     OR linha ~ 'date/time field value out of range'
     OR linha ~ 'invalid value ".*" for "'
     OR linha ~ 'is out of range for type timestamp'
     OR linha ~ 'input string is too short for datetime format' THEN
    RETURN 'Data inválida.';
  END IF;

  m := regexp_match(linha, 'value too long for type [a-z ]+\(([0-9]+)\)');
  IF m IS NOT NULL THEN
    RETURN 'Valor maior que o tamanho do campo (máximo ' || m[1] || ' caracteres).';
  END IF;

  IF linha ~ 'numeric field overflow' OR linha ~ 'out of range for type' THEN
    RETURN 'Valor numérico fora do limite permitido.';
  END IF;

  m := regexp_match(linha, 'permission denied for (?:table|relation|view|sequence|schema|function|procedure) ([^ ]+)');
  IF m IS NOT NULL THEN
    RETURN 'Permissão negada: usuário sem acesso a ' || upper(m[1]) || '.';
  END IF;
  IF linha ~ 'permission denied' THEN
    RETURN 'Permissão negada.';
  END IF;

  IF linha ~ 'could not obtain lock' OR linha ~ 'deadlock detected' OR linha ~ 'canceling statement due to lock timeout' THEN
    RETURN 'Registro em uso por outro usuário. Tente novamente.';
  END IF;

  -- Only what comes from the server or its driver is labelled; the module's own messages are
  -- already written for the user.
  IF erro ~ '^\s*(ERROR|ERRO|FATAL|PANIC)\s*:'
     OR linha ~ '^(server closed the connection|no connection to the server|could not (connect|send|receive)|connection to server|SSL (SYSCALL )?error|lost synchronization with server)' THEN
    RETURN 'Erro no banco de dados: ' || CASE WHEN linha = '' THEN '(sem descrição)' ELSE linha END;
  END IF;
  IF btrim(erro) = '' THEN
    RETURN 'Erro sem descrição.';
  END IF;
  RETURN erro;
END
$$;
DROP FUNCTION telok__pkg_erro.mensagem_erro_pelo_texto(text), telok__pkg_erro.campo(text[], text);
COMMIT;
