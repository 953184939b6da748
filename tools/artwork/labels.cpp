/*
 * The words painted into each language's button pictures, one row per picture-folder code: three
 * mode-button labels, then the title and second line of the start and the resume home buttons.
 * main.cpp walks every row at both scales, reading each string as UTF-8 and writing the pictures
 * under images/multilang/ and the row's code.
 */
#include "labels.h"

const picture_labels_s picture_labels[10] = {
    {"en", {"Scan", "Partitions", "Deep scan"}, {"New scan", "Find deleted files"}, {"Resume", "Open a saved scan"}},
    {"de", {"Scannen", "Partitionen", "Tiefenscan"}, {"Neuer Scan", "Gelöschte Dateien finden"},
     {"Fortsetzen", "Gespeicherten Scan öffnen"}},
    {"es", {"Escanear", "Particiones", "Análisis profundo"}, {"Nuevo análisis", "Buscar archivos borrados"},
     {"Reanudar", "Abrir un análisis guardado"}},
    {"fr", {"Analyser", "Partitions", "Analyse profonde"}, {"Nouvelle analyse", "Trouver les fichiers supprimés"},
     {"Reprendre", "Ouvrir une analyse enregistrée"}},
    {"it", {"Scansione", "Partizioni", "Scansione profonda"}, {"Nuova scansione", "Trova i file eliminati"},
     {"Riprendi", "Apri una scansione salvata"}},
    {"jp", {"スキャン", "パーティション", "ディープ\u200bスキャン"}, {"新しいスキャン", "削除したファイルを探す"},
     {"再開", "保存したスキャンを開く"}},
    {"cn", {"扫描", "分区", "深度扫描"}, {"新建扫描", "查找已删除的文件"}, {"继续恢复", "打开已保存的扫描"}},
    {"hk", {"掃描", "分割區", "深度掃描"}, {"新增掃描", "尋找已刪除的檔案"}, {"繼續復原", "開啟已儲存的掃描"}},
    {"nl", {"Scannen", "Partities", "Diepe scan"}, {"Nieuwe scan", "Verwijderde bestanden zoeken"},
     {"Hervatten", "Opgeslagen scan openen"}},
    {"pt", {"Analisar", "Partições", "Análise profunda"}, {"Nova análise", "Encontrar arquivos excluídos"},
     {"Retomar", "Abrir uma análise salva"}},
};
