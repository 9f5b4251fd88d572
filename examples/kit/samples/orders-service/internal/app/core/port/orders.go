package port

import (
	"context"

	"orders-service/internal/app/core/model"
)

// Orders is the storage contract the service depends on.
type Orders interface {
	Get(ctx context.Context, id string) (model.Order, error)
}
