// Filled by the schema layer.
