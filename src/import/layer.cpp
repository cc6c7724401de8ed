// Filled by the import layer.
